# SPDX-License-Identifier: LGPL-3.0-or-later
"""Archives of files coded by context mixing, through libvorlix (ctypes).

    import vorlix
    vorlix.compress("docs.vorlix", ["a.txt", ("notes/b.txt", "/tmp/b.txt"),
                                    ("c.bin", b"\\x00\\x01")], level=5)
    entries, level = vorlix.list_entries("docs.vorlix")  # [("a.txt", 120), ...]
    for name, data in vorlix.read_entries("docs.vorlix"):
        ...
    vorlix.extract("docs.vorlix", "out")

An input is a file path (stored under its last name), a (name, path) pair or
a (name, bytes) pair; names are relative, '/'-separated, with no "..".
Failures of the library are raised as VorlixError, with the result code, its
text and the entry or header offset where it happened.

The library loaded is the file named by $VORLIX_LIBRARY, else the one
installed with this module, else libvorlix.so.0 as the system finds it.
"""

import ctypes
import ctypes.util
import enum
import os
from collections import namedtuple

__all__ = ["Result", "VorlixError", "Listing", "compress", "list_entries", "read_entries", "extract",
           "library_path", "version"]

# The library's directory relative to this module's, filled in by the build
# in the installed copy (the source copy keeps the placeholder).
_LIBDIR_FROM_MODULE = "@VORLIX_PYTHON_TO_LIBDIR@"
_SONAME = "libvorlix.so.0"


class Result(enum.IntEnum):
    """The vorlix_result codes of vorlix.h."""
    OK = 0
    NOT_ARCHIVE = 1
    HEADER_CORRUPTED = 2
    HEADER_TRUNCATED = 3
    DAMAGED = 4
    SIZES_MISMATCH = 5
    TOO_LARGE = 6
    OUT_OF_MEMORY = 7
    IO = 8
    KERNEL_FORM = 9
    INVALID_ARGUMENT = 10
    WRONG_ORDER = 11
    INPUT_SIZE = 12
    BUFFER_TOO_SMALL = 13
    WRITE_CALLBACK = 14


class VorlixError(Exception):
    """A call of the library failed: code (a Result), text (the library's
    text for it), entry (index from 0, or -1), offset (in the header, or -1),
    system_errno (for Result.IO) and name (the entry's name, or None)."""

    def __init__(self, code, text, entry=-1, offset=-1, system_errno=0, name=None):
        self.code = Result(code)
        self.text = text
        self.entry = entry
        self.offset = offset
        self.system_errno = system_errno
        self.name = name
        where = []
        if entry >= 0:
            where.append("entry %d" % entry + (" %r" % name if name is not None else ""))
        if offset >= 0:
            where.append("header offset %d" % offset)
        if system_errno:
            where.append(os.strerror(system_errno))
        super().__init__(text + (" (%s)" % ", ".join(where) if where else ""))


Listing = namedtuple("Listing", "entries level")


class _Entry(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("size", ctypes.c_uint64)]


class _Error(ctypes.Structure):
    _fields_ = [("result", ctypes.c_int), ("offset", ctypes.c_int64), ("entry", ctypes.c_int64),
                ("system_errno", ctypes.c_int)]


_WRITE_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, use_errno=True)


def _find_library():
    named = os.environ.get("VORLIX_LIBRARY")
    if named:
        return named
    if not _LIBDIR_FROM_MODULE.startswith("@"):
        here = os.path.dirname(os.path.abspath(__file__))
        installed = os.path.normpath(os.path.join(here, _LIBDIR_FROM_MODULE, _SONAME))
        if os.path.exists(installed):
            return installed
    return ctypes.util.find_library("vorlix") or _SONAME


def _load(path):
    lib = ctypes.CDLL(path)
    p, c_int, c_size_t, c_void_p = ctypes.POINTER, ctypes.c_int, ctypes.c_size_t, ctypes.c_void_p
    signatures = {
        "vorlix_version": (ctypes.c_char_p, []),
        "vorlix_result_text": (ctypes.c_char_p, [c_int]),
        "vorlix_writer_create_file": (c_int, [p(c_void_p), c_int, p(_Entry), c_size_t, c_void_p, c_void_p]),
        "vorlix_writer_add_buffer": (c_int, [c_void_p, ctypes.c_char_p, c_size_t]),
        "vorlix_writer_add_file": (c_int, [c_void_p, c_void_p]),
        "vorlix_writer_finish": (c_int, [c_void_p, p(ctypes.c_uint64)]),
        "vorlix_writer_error": (c_int, [c_void_p, p(_Error)]),
        "vorlix_writer_free": (None, [c_void_p]),
        "vorlix_reader_create_file": (c_int, [p(c_void_p), c_void_p, c_void_p]),
        "vorlix_reader_level": (c_int, [c_void_p]),
        "vorlix_reader_count": (c_size_t, [c_void_p]),
        "vorlix_reader_entry": (p(_Entry), [c_void_p, c_size_t]),
        "vorlix_reader_read_buffer": (c_int, [c_void_p, c_void_p, c_size_t]),
        "vorlix_reader_read_callback": (c_int, [c_void_p, _WRITE_FN, c_void_p]),
        "vorlix_reader_finish": (c_int, [c_void_p]),
        "vorlix_reader_error": (c_int, [c_void_p, p(_Error)]),
        "vorlix_reader_free": (None, [c_void_p]),
    }
    for name, (restype, argtypes) in signatures.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib


library_path = _find_library()
_lib = _load(library_path)
# The C library's stdio: the archive and the input files go to libvorlix as
# FILE* streams, which it reads and writes itself.
_libc = ctypes.CDLL(None, use_errno=True)
_libc.fopen.restype = ctypes.c_void_p
_libc.fopen.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
_libc.fclose.restype = ctypes.c_int
_libc.fclose.argtypes = [ctypes.c_void_p]


def version():
    """The version of the library loaded, e.g. "0.1.0"."""
    return _lib.vorlix_version().decode()


def _fopen(path, mode):
    stream = _libc.fopen(os.fsencode(path), mode)
    if not stream:
        error = ctypes.get_errno()
        raise OSError(error, os.strerror(error), os.fspath(path))
    return stream


def _fclose(stream, path):
    if _libc.fclose(stream) != 0:
        error = ctypes.get_errno()
        raise OSError(error, os.strerror(error), os.fspath(path))


def _raise(result, error_of, handle, names=()):
    detail = _Error(result, -1, -1, 0)
    if handle:
        error_of(handle, ctypes.byref(detail))
    text = _lib.vorlix_result_text(result).decode()
    entry = detail.entry
    name = names[entry] if 0 <= entry < len(names) else None
    raise VorlixError(result, text, entry, detail.offset, detail.system_errno, name)


def _inputs(inputs):
    """(stored name, path or None, bytes or None) for each input."""
    out = []
    for item in inputs:
        if isinstance(item, (str, bytes, os.PathLike)):
            path = os.fspath(item)
            out.append((os.path.basename(os.path.normpath(path)), path, None))
            continue
        name, source = item
        name = os.fsdecode(name)
        if isinstance(source, (bytes, bytearray, memoryview)):
            out.append((name, None, bytes(source)))
        else:
            out.append((name, os.fspath(source), None))
    return out


def compress(archive_path, inputs, level=5):
    """Writes the archive `archive_path` (the name as given, no extension is
    added) of `inputs` at `level` (0-9). Returns the archive's size. An
    archive that could not be completed is removed."""
    items = _inputs(inputs)
    names = [name for name, _, _ in items]
    encoded = [os.fsencode(name) for name in names]
    sizes = [os.stat(path).st_size if path is not None else len(data) for _, path, data in items]
    entries = (_Entry * max(len(items), 1))(*[_Entry(n, s) for n, s in zip(encoded, sizes)])
    archive = _fopen(archive_path, b"wb")
    writer = ctypes.c_void_p()
    done = False
    try:
        result = _lib.vorlix_writer_create_file(ctypes.byref(writer), level, entries, len(items), archive, None)
        for _, path, data in items:
            if result != Result.OK:
                break
            if data is not None:
                result = _lib.vorlix_writer_add_buffer(writer, data, len(data))
                continue
            source = _fopen(path, b"rb")
            try:
                result = _lib.vorlix_writer_add_file(writer, source)
            finally:
                _fclose(source, path)
        size = ctypes.c_uint64(0)
        if result == Result.OK:
            result = _lib.vorlix_writer_finish(writer, ctypes.byref(size))
        if result != Result.OK:
            _raise(result, _lib.vorlix_writer_error, writer, names)
        _fclose(archive, archive_path)
        archive = None
        done = True
        return size.value
    finally:
        _lib.vorlix_writer_free(writer)
        if archive is not None:
            _libc.fclose(archive)
        if not done:
            try:
                os.remove(archive_path)
            except OSError:
                pass


class _Reader:
    """A reader of the archive at `path` with its entries; closes both."""

    def __init__(self, path):
        self.path = path
        self.stream = _fopen(path, b"rb")
        self.handle = ctypes.c_void_p()
        result = _lib.vorlix_reader_create_file(ctypes.byref(self.handle), self.stream, None)
        self.names = []
        if result != Result.OK:
            self.check(result)
        self.level = _lib.vorlix_reader_level(self.handle)
        self.entries = []
        for i in range(_lib.vorlix_reader_count(self.handle)):
            entry = _lib.vorlix_reader_entry(self.handle, i).contents
            self.entries.append((os.fsdecode(entry.name), entry.size))
        self.names = [name for name, _ in self.entries]

    def check(self, result):
        if result != Result.OK:
            _raise(result, _lib.vorlix_reader_error, self.handle, self.names)

    def read(self, size):
        out = ctypes.create_string_buffer(size)
        self.check(_lib.vorlix_reader_read_buffer(self.handle, out, size))
        return out.raw[:size]

    def finish(self):
        self.check(_lib.vorlix_reader_finish(self.handle))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        _lib.vorlix_reader_free(self.handle)
        _libc.fclose(self.stream)


def list_entries(archive_path):
    """The stored (name, size) pairs and the level, from the header alone."""
    with _Reader(archive_path) as reader:
        return Listing(reader.entries, reader.level)


def read_entries(archive_path):
    """Every entry decoded, as a list of (name, bytes) in archive order."""
    with _Reader(archive_path) as reader:
        out = [(name, reader.read(size)) for name, size in reader.entries]
        reader.finish()
        return out


def _safe_name(name):
    """Whether the writer could have stored `name`: relative, no "..", no
    drive, no control characters."""
    if not name or name[0] in "/\\" or name[1:2] == ":":
        return False
    if any(ord(c) < 0x20 or c == "\x7f" for c in name):
        return False
    return ".." not in name.replace("\\", "/").split("/")


def extract(archive_path, directory):
    """Writes every entry below `directory` (made with any missing parents),
    replacing files of the same name. A name the writer would refuse, or one
    that reaches outside `directory` through a link, raises VorlixError
    (INVALID_ARGUMENT) before anything is written. Returns the paths written;
    when decoding fails, every entry the damage may have spoilt (from the
    error's entry on) is removed again."""
    with _Reader(archive_path) as reader:
        root = os.path.realpath(directory)
        targets = []
        for i, (name, _) in enumerate(reader.entries):
            target = os.path.join(directory, *name.split("/"))
            parent = os.path.realpath(os.path.dirname(target))
            if not _safe_name(name) or os.path.commonpath([root, parent]) != root:
                raise VorlixError(Result.INVALID_ARGUMENT, "stored name outside the directory", i, name=name)
            targets.append(target)
        try:
            for target in targets:
                if os.path.islink(target):
                    os.remove(target)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "wb") as out:
                    _decode_to(reader, out, target)
            reader.finish()
        except VorlixError as error:
            for target in targets[max(error.entry, 0):]:
                if os.path.isfile(target) and not os.path.islink(target):
                    os.remove(target)
            raise
    return targets


def _decode_to(reader, out, target):
    """Decodes the reader's next entry into the open file `out`."""
    failure = []

    def write(user, data, n):
        try:
            out.write(ctypes.string_at(data, n))
            return 0
        except OSError as error:
            failure.append(error)
            ctypes.set_errno(error.errno or 5)
            return -1

    try:
        result = _lib.vorlix_reader_read_callback(reader.handle, _WRITE_FN(write), None)
        if failure:
            raise failure[0]
        reader.check(result)
    except BaseException:
        out.close()
        os.remove(target)
        raise
