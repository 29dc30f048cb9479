// SPDX-License-Identifier: LGPL-3.0-or-later
// The few Windows system functions, constants and the find-file record that the Windows builds call.
#pragma once
#ifdef _WIN32
#include <cstdint>

// What a directory search returns for each name: attributes, three file
// times, the size, two reserved words, then the long and the short name.
struct FindFileData {
    uint32_t attributes;
    uint32_t creation_time[2];
    uint32_t last_access_time[2];
    uint32_t last_write_time[2];
    uint32_t size_high;
    uint32_t size_low;
    uint32_t reserved[2];
    char name[260];
    char short_name[14];
};
static_assert(sizeof(FindFileData) == 320, "the system fills exactly this layout");

extern "C" {
__attribute__((stdcall)) uint32_t GetFileAttributesA(const char* path);
__attribute__((stdcall)) void* FindFirstFileA(const char* pattern, FindFileData* found);
__attribute__((stdcall)) int32_t FindNextFileA(void* search, FindFileData* found);
__attribute__((stdcall)) int32_t FindClose(void* search);
__attribute__((stdcall)) int32_t CreateDirectoryA(const char* path, void* security_attributes);
__attribute__((stdcall)) int32_t MoveFileExA(const char* from, const char* to, uint32_t flags);
__attribute__((stdcall)) uint32_t GetLastError();
__attribute__((stdcall)) void* GetStdHandle(uint32_t standard_handle);
__attribute__((stdcall)) int32_t GetConsoleMode(void* console, uint32_t* mode);
}

inline constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
inline constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline void* const INVALID_HANDLE_VALUE = reinterpret_cast<void*>(intptr_t(-1));
inline constexpr uint32_t MOVEFILE_REPLACE_EXISTING = 0x1;

// The standard input handle that GetStdHandle returns.
inline constexpr uint32_t STD_INPUT_HANDLE = uint32_t(-10);

// System error codes that replace_file turns into errno values.
inline constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr uint32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr uint32_t ERROR_NOT_SAME_DEVICE = 17;
inline constexpr uint32_t ERROR_SHARING_VIOLATION = 32;
inline constexpr uint32_t ERROR_FILE_EXISTS = 80;
inline constexpr uint32_t ERROR_DISK_FULL = 112;
inline constexpr uint32_t ERROR_ALREADY_EXISTS = 183;
#endif
