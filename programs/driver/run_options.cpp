// SPDX-License-Identifier: LGPL-3.0-or-later
// Reading the run's options: the two-character options, the command words of
// command_line.h, and the words that take a value.
#include "driver/run_options.h"

#include <cstring>
#include <string>

#include "driver/command_line.h"

namespace vorlix {

namespace {

// The options that take a value, as "--jobs N", "--jobs=N" (and "-j N", "-jN").
enum class ValueOption : int32_t { Jobs, Part, Stdin, FilesFrom };

struct ValueOptionForm {
    ValueOption option;
    const char* word;
    const char* usage;  // the usage line of a missing or malformed value
    const char* wrong;  // what a malformed value is not
};

const ValueOptionForm value_options[] = {
    {ValueOption::Jobs, "--jobs", "Usage: vorlix -j N or --jobs N (N >= 0) ...\n", "not a number 0 or more"},
    {ValueOption::Part, "--part", "Usage: vorlix --part K/N (1 <= K <= N) ...\n", "not K/N with 1 <= K <= N"},
    {ValueOption::Stdin, "--stdin", "Usage: vorlix --stdin NAME [archive]\n", "not a name"},
    {ValueOption::FilesFrom, "--files-from", "Usage: vorlix --files-from FILE ...\n", "not a file name"},
};

// The message of the last usage error (the parse returns its text).
std::string message;

const char* usage_error(const std::string& text) {
    message = text;
    return message.c_str();
}

const char* cannot_combine(const char* a, const char* b) {
    if (strcmp(a, b) == 0) return usage_error(std::string(a) + " is given twice\n");
    return usage_error(std::string(a) + " and " + b + " cannot be used together\n");
}

// A decimal number of at most 9 digits (so below 10^9), or -1.
int32_t parse_count(const char* text, const char* end) {
    if (text == end || end - text > 9) return -1;
    int32_t value = 0;
    for (const char* c = text; c < end; ++c) {
        if (*c < '0' || *c > '9') return -1;
        value = value * 10 + (*c - '0');
    }
    return value;
}

// Stores `value` for `form`; false when it is malformed.
bool store_value(const ValueOptionForm& form, const char* value, RunOptions& options) {
    const char* const end = value + strlen(value);
    switch (form.option) {
        case ValueOption::Jobs:
            options.jobs = parse_count(value, end);
            return options.jobs >= 0;
        case ValueOption::Part: {
            const char* slash = strchr(value, '/');
            if (!slash) return false;
            options.part = parse_count(value, slash);
            options.part_count = parse_count(slash + 1, end);
            return options.part >= 1 && options.part <= options.part_count;
        }
        case ValueOption::Stdin:
            options.stdin_name = value;
            return value[0] != 0;
        case ValueOption::FilesFrom:
            options.files_from = value;
            return value[0] != 0;
    }
    return false;
}

// The command of a command word or two-character option.
void set_command(RunCommand command, const char* word, RunOptions& options, const char*& error) {
    if (options.command_word) {
        error = cannot_combine(options.command_word, word);
        return;
    }
    options.command = command;
    options.command_word = word;
}

RunCommand command_of(LongOption option) {
    switch (option) {
        case LongOption::Help:
            return RunCommand::Help;
        case LongOption::Version:
            return RunCommand::Version;
        case LongOption::List:
            return RunCommand::List;
        case LongOption::Test:
            return RunCommand::Test;
        case LongOption::Stdout:
            return RunCommand::Stdout;
    }
    return RunCommand::Help;
}

// The options that only a new archive can use, against the command.
const char* check_combinations(const RunOptions& options, const char* level_word, const char* compress_word) {
    if (options.command != RunCommand::Archive) {
        if (level_word) return cannot_combine(level_word, options.command_word);
        if (compress_word) return cannot_combine(compress_word, options.command_word);
    }
    if (options.null_names && !options.files_from) return usage_error("--null applies only with --files-from\n");
    if (options.stdin_name && options.files_from && strcmp(options.files_from, "-") == 0)
        return usage_error("--stdin and --files-from - cannot both read standard input\n");
    return nullptr;
}

}  // namespace

const char* parse_run_options(int32_t argc, char** argv, RunOptions& options) {
    options = RunOptions();
    const char* level_word = nullptr;     // the level option as written
    const char* compress_word = nullptr;  // the last of -c, --to-stdout, --stdin
    const char* error = nullptr;
    bool given[4] = {};  // each value option seen, to refuse a second one
    int32_t i = 1;
    while (i < argc && !error) {
        char* const argument = argv[i];
        if (strcmp(argument, "--") == 0) {
            ++i;
            break;
        }
        if (argument[0] != '-' || argument[1] == 0) break;

        const ValueOptionForm* value_form = nullptr;
        const char* value = nullptr;  // attached to the argument, or null
        if (const LongOptionForm* form = find_long_option(argument)) {
            set_command(command_of(form->option), form->word, options, error);
        } else if (strcmp(argument, "--quiet") == 0) {
            options.quiet = true;
        } else if (strcmp(argument, "--to-stdout") == 0) {
            options.archive_to_stdout = true;
            compress_word = argument;
        } else if (strcmp(argument, "--null") == 0) {
            options.null_names = true;
        } else if (strcmp(argument, "--checksums") == 0) {
            options.checksums = true;
            compress_word = argument;
        } else if (argument[1] == '-') {
            for (const ValueOptionForm& form : value_options) {
                const size_t length = strlen(form.word);
                if (strncmp(argument, form.word, length) != 0) continue;
                if (argument[length] == '=') value = argument + length + 1;
                if (argument[length] == '=' || argument[length] == 0) value_form = &form;
            }
            if (!value_form) break;  // a name
        } else if (argument[1] == 'j') {
            value_form = &value_options[0];
            if (argument[2]) value = argument + 2;
        } else if (argument[2] != 0) {
            break;  // a name such as "-10"
        } else if (argument[1] >= '0' && argument[1] <= '9') {
            if (level_word) error = cannot_combine(level_word, argument);
            options.level = argument[1] - '0';
            level_word = argument;
        } else if (argument[1] == 'd') {
            set_command(RunCommand::Extract, argument, options, error);
        } else if (argument[1] == 'h') {
            set_command(RunCommand::Help, argument, options, error);
        } else if (argument[1] == 'c') {
            options.archive_to_stdout = true;
            compress_word = argument;
        } else {
            error = usage_error(invalid_option_message());
        }
        ++i;

        if (value_form && !error) {
            bool& seen = given[int32_t(value_form->option)];
            if (seen) {
                error = usage_error(std::string(value_form->word) + " is given twice\n");
                break;
            }
            seen = true;
            std::string shown = argument;  // the option and its value as written
            if (!value) {
                if (i == argc) {
                    error = usage_error(std::string(argument) + ": a value must follow\n" + value_form->usage);
                    break;
                }
                value = argv[i++];
                shown = shown + " " + value;
            }
            if (!store_value(*value_form, value, options))
                error = usage_error(shown + ": " + value_form->wrong + "\n" + value_form->usage);
            if (value_form->option == ValueOption::Stdin) compress_word = "--stdin";
        }
    }
    options.option_count = i - 1;
    options.name_count = argc - i;
    options.names = argv + i;
    return error ? error : check_combinations(options, level_word, compress_word);
}

}  // namespace vorlix
