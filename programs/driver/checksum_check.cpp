// SPDX-License-Identifier: LGPL-3.0-or-later
// The checksum list read during decoding, and each entry's digest against it.
#include "driver/checksum_check.h"

#include <cstring>

#include "driver/checksum_list.h"

namespace vorlix {

namespace {

void see(void* user, const uint8_t* bytes, size_t n) {
    ChecksumCheck& check = *static_cast<ChecksumCheck*>(user);
    if (check.entry > 0) {
        check.hasher.update(bytes, n);
        return;
    }
    // The list holds a line of at most 67 bytes and a name per entry; a
    // longer entry is not a list.
    const int64_t most = int64_t(check.count) * (68 + 2 * VORLIX_MAX_HEADER_LINE);
    if (check.list_text.length() + int64_t(n) > most) {
        check.listed = false;
        return;
    }
    check.list_text.append(reinterpret_cast<const char*>(bytes), int32_t(n));
}

bool judge(void* user) {
    ChecksumCheck& check = *static_cast<ChecksumCheck*>(user);
    return check.verdict(check.entry) != ChecksumVerdict::Differs;
}

}  // namespace

ChecksumCheck::ChecksumCheck(int32_t count, const Array<const char*>& names)
    : count(count), names(names), listed(count > 0 && strcmp(names[0], checksum_list_name) == 0),
      verdicts(count), watch{see, judge, this} {}

const EntryWatch* ChecksumCheck::begin(int32_t i) {
    entry = i;
    hasher = Sha256();
    if (!listed || (i > 0 && !usable)) return nullptr;
    return &watch;
}

ChecksumVerdict ChecksumCheck::verdict(int32_t i) {
    if (!listed || i != entry || verdicts[i] != ChecksumVerdict::Unknown) return verdicts[i];
    if (i == 0) {
        usable = parse_checksum_list(list_text.c_str(), size_t(list_text.length()), count, names, digests);
        verdicts[0] = usable ? ChecksumVerdict::Proven : ChecksumVerdict::Unknown;
        return verdicts[0];
    }
    if (!usable) return ChecksumVerdict::Unknown;
    uint8_t digest[32];
    hasher.finish(digest);
    verdicts[i] = memcmp(digest, &digests[i * 32], 32) == 0 ? ChecksumVerdict::Proven : ChecksumVerdict::Differs;
    return verdicts[i];
}

bool ChecksumCheck::proven(int32_t i) const { return verdicts[i] == ChecksumVerdict::Proven; }

bool ChecksumCheck::proven_before(int32_t i) {
    while (proven_prefix < i && proven(proven_prefix)) ++proven_prefix;
    return proven_prefix >= i;
}

}  // namespace vorlix
