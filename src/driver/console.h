// Whether the console streams are an interactive terminal: the pause waits
// for ENTER only on one, and the progress display draws only on one.
#pragma once

// Standard input is a terminal (on Windows, a console).
bool input_is_terminal();

// Standard output is a terminal (on Windows, a console).
bool output_is_terminal();
