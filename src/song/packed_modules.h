// Modules squeezed by the packers of their day (and two trackers of their
// own layout) carry no tag, or a tag a MOD also carries; read as a MOD they
// are garbage, and a save would leave a file no player takes. Each packer is
// told by its own structure: several fields that must agree with each
// other, which a real MOD does not make agree by chance.
#pragma once
#include <cstdint>
#include <span>

// The packer whose structure the file's first bytes have, or nullptr. A
// check that needs bytes beyond `head` does not match: the file is only
// refused on what was seen. fileSize is the whole file's. A file carrying a
// MOD tracker's tag (taggedAsModule) is only tried for the one packer that
// writes such a tag, and refused only at that packer's exact size.
const char* PackedModuleFormat(std::span<const uint8_t> head, uint32_t fileSize, bool taggedAsModule);
