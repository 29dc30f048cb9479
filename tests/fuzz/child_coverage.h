// Coverage counters of child processes, carried back to the fuzzing parent.
#pragma once

void clear_child_coverage();  // parent, before the fork
void save_child_coverage();   // child, before it exits
void merge_child_coverage();  // parent, after the child ended
