#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# The library's promises, read from its built objects with nm: it calls
# nothing that prints, reads the terminal, opens files by name, installs
# signal handlers or ends the process; its writable global data is only the
# few objects listed below, each with its reason; the shared library exports
# only the calls of vorlix.h.
# Usage: library_symbols_test.sh VORLIX_BINARY [SOURCE_DIR]
# (libvorlix.a and libvorlix.so are looked for beside VORLIX_BINARY)
set -euo pipefail
command -v nm >/dev/null || { echo "SKIP: nm not found"; exit 77; }
dir=$(cd "$(dirname "$1")" && pwd)
cd "$dir"

# Functions the library must not call, by their exact symbol names, with the
# names the C library's headers may turn them into (fortified, 64-bit files).
forbidden=(printf __printf_chk puts putchar putchar_unlocked perror fopen fopen64 tmpfile tmpfile64
    signal __sysv_signal sysv_signal bsd_signal sigaction __sigaction exit getchar getchar_unlocked isatty
    stdin stdout stderr)

# Writable data the library may define (demangled names), one line each:
# NAME<TAB>REASON. A trailing * matches any rest of the name.
allowed=$(cat <<'EOF'
vorlix::(anonymous namespace)::process_resources	the process's default resources, for arrays made outside every coding
vorlix::(anonymous namespace)::installed	thread-local: the resources of the coding running on this thread
vorlix::(anonymous namespace)::process_choice()::choice	the process's kernel form, chosen once at its first use
guard variable for vorlix::(anonymous namespace)::process_choice()::choice	the initialisation guard of that choice
DW.ref.*	compiler-made references for exception handling (personality routine, caught types)
EOF
)
# What the compiler's start files and libgcc add to every shared object.
toolchain=$(cat <<'EOF'
completed.0	crtbegin: whether the destructors ran
__dso_handle	crtbegin: the shared object's handle for atexit
__TMC_END__	crtbegin: end of the transactional-memory clone table
__cpu_model	libgcc: the processor features behind __builtin_cpu_supports
__cpu_features2	libgcc: the processor features behind __builtin_cpu_supports
EOF
)

# A build under the sanitizers (VORLIX_SANITIZE) refers to their runtime;
# their instrumentation adds data of its own (ODR indicators, descriptions of
# globals) and the build links its default options into every program and
# library. Those names are left out there, and only there.
sanitizer_names='__odr_asan.*|___asan_gen_*|__asan_*|__ubsan_*|__lsan_*|__tsan_*|__sancov_*'
instrumented=0

findings=0
finding() {
    echo "FINDING: $*"
    findings=$((findings + 1))
}

sanitizer_name() {  # NAME
    [ "$instrumented" = 1 ] || return 1
    local pattern
    IFS='|' read -ra patterns <<<"$sanitizer_names"
    for pattern in "${patterns[@]}"; do
        # shellcheck disable=SC2053
        [[ $1 == $pattern ]] && return 0
    done
    return 1
}

matches_list() {  # NAME LIST: whether NAME is one of LIST's names
    local name=$1 pattern
    while IFS=$'\t' read -r pattern _; do
        [ -n "$pattern" ] || continue
        if [[ $pattern == *'*' ]]; then
            [[ $name == "${pattern%\*}"* ]] && return 0
        else
            [ "$name" = "$pattern" ] && return 0
        fi
    done <<<"$2"
    return 1
}

# nm -A -f sysv lines as OBJECT<TAB>NAME<TAB>CLASS<TAB>TYPE<TAB>SECTION, the
# object being archive:member for the archive. A demangled name may hold ':'
# and '|', so the fixed fields are taken from the right and the object from
# the left (the file names hold neither).
symbols() {  # FILE [NM OPTIONS...]
    local file=$1
    shift
    nm -A -C -f sysv "$@" "$file" 2>/dev/null | awk -v file="$file" '
        index($0, file ":") == 1 && index($0, "|") {
            rest = substr($0, length(file) + 2)
            object = file
            if (file ~ /\.a$/) {
                k = index(rest, ":")
                object = file ":" substr(rest, 1, k - 1)
                rest = substr(rest, k + 1)
            }
            n = split(rest, f, "|")
            if (n < 7) next
            name = f[1]
            for (i = 2; i <= n - 6; ++i) name = name "|" f[i]
            for (i = n - 5; i <= n; ++i) gsub(/^ +| +$/, "", f[i])
            sub(/ +$/, "", name)
            print object "\t" name "\t" f[n - 4] "\t" f[n - 3] "\t" f[n]
        }'
}

# Data in a section the program may write once it runs: .data and .bss and
# their thread-local forms, not the tables that are read-only after
# relocation (.data.rel.ro), nor the linker's own sections.
writable_section() {
    case $1 in
        .data.rel.ro*) return 1 ;;
        .data* | .bss* | .tdata* | .tbss* | '*COM*') return 0 ;;
    esac
    return 1
}

check_undefined() {  # LABEL FILE [NM OPTIONS...]
    local label=$1 file=$2 object name class count=0
    shift 2
    while IFS=$'\t' read -r object name class _; do
        [ "$class" = U ] || [ "$class" = w ] || continue
        count=$((count + 1))
        name=${name%%@*}
        for f in "${forbidden[@]}"; do
            [ "$name" = "$f" ] && finding "$object refers to $name"
        done
    done < <(symbols "$file" "$@")
    echo "$label: $count undefined references checked against ${#forbidden[@]} forbidden names"
}

check_writable() {  # LABEL FILE EXTRA_LIST
    local label=$1 file=$2 extra=$3 object name class type section writable=0 relro=0 left_out=0 reason
    while IFS=$'\t' read -r object name class type section; do
        case $class in D | d | B | b | V | v | u | G | g | S | s | C) ;; *) continue ;; esac
        [ "$type" = OBJECT ] || [ "$type" = TLS ] || [ -z "$type" ] || continue
        if ! writable_section "$section"; then
            [[ $section == .data.rel.ro* ]] && relro=$((relro + 1))
            continue
        fi
        if sanitizer_name "$name"; then
            left_out=$((left_out + 1))
            continue
        fi
        writable=$((writable + 1))
        matches_list "$name" "$allowed" && continue
        [ -n "$extra" ] && matches_list "$name" "$extra" && continue
        reason="writable data symbol"
        [ "$type" = TLS ] && reason="thread-local data symbol"
        finding "$object defines $name ($reason, nm type $class, section $section)"
    done < <(symbols "$file")
    echo "$label: $writable writable data symbols checked against the allowlist ($relro read-only after relocation)"
    [ "$left_out" = 0 ] || echo "$label: $left_out symbols of the sanitizers' instrumentation left out"
}

archive=libvorlix.a
shared=libvorlix.so
for f in "$archive" "$shared"; do
    [ -f "$f" ] || finding "$dir/$f is missing"
done

if [ -f "$archive" ] && nm -u "$archive" 2>/dev/null | grep -cE ' U (__asan_init|__tsan_init|__ubsan_handle_)' >/dev/null; then
    instrumented=1
    echo "$archive: built under the sanitizers; the names of their instrumentation are left out"
fi

if [ -f "$archive" ]; then
    members=$(ar t "$archive" 2>/dev/null | wc -l)
    echo "$archive: $members objects"
    check_undefined "$archive" "$archive"
    check_writable "$archive" "$archive" ""
fi

if [ -f "$shared" ]; then
    check_undefined "$shared (dynamic imports)" "$shared" -D --undefined-only
    # A stripped library has no symbol table but its dynamic one.
    if nm "$shared" >/dev/null 2>&1 && [ -n "$(nm "$shared" 2>/dev/null | head -1)" ]; then
        check_writable "$shared" "$shared" "$toolchain"
    else
        echo "$shared: stripped, its writable data is checked in $archive only"
    fi
    exported=0
    while read -r _ _ name; do
        [ -n "$name" ] || continue
        if sanitizer_name "$name"; then
            echo "$shared: exports $name (the sanitizer build's own options), left out"
            continue
        fi
        exported=$((exported + 1))
        [[ $name == vorlix_* ]] || finding "$shared exports $name, which is not a vorlix_ call"
    done < <(nm -D --defined-only "$shared")
    echo "$shared: $exported exported symbols checked for the vorlix_ prefix"
    [ "$exported" -gt 0 ] || finding "$shared exports nothing"
fi

if [ "$findings" -gt 0 ]; then
    echo "$findings findings"
    exit 1
fi
echo "no findings"
