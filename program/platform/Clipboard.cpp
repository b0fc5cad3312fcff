/*
 * Carries WAVE images to and from the desktop clipboard as plain bytes under two MIME types.
 * PutWave trims its block to the length WaveImageSize finds and offers the same bytes under both
 * types; GetWave takes the first type that delivers data.
 */
#include "program/platform/Clipboard.h"

#include <cstring>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

namespace clipboard {

namespace {

// The order is GetWave's order of preference.
const char* const kTypes[] = {"audio/wav", "audio/x-wav"};

uint32_t LE32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

uint32_t WaveImageSize(const uint8_t* block, uint32_t blockSize) {
    if (block == nullptr || blockSize < 12 || std::memcmp(block, "RIFF", 4) != 0 ||
        std::memcmp(block + 8, "WAVE", 4) != 0) {
        return 0;
    }
    // Summed in 64 bits, because a size field near 2^32 would wrap to a small number and pass the
    // check below. A field of 36 gives an image of 44 bytes.
    const uint64_t size = 8 + uint64_t{LE32(block + 4)};
    return size <= blockSize ? static_cast<uint32_t>(size) : 0;
}

bool PutWave(const uint8_t* block, uint32_t blockSize) {
    const uint32_t size = WaveImageSize(block, blockSize);
    if (size == 0) {
        return false;
    }
    wxClipboardLocker locker;
    if (!locker) {
        return false;
    }
    auto* data = new wxDataObjectComposite;
    for (const char* type : kTypes) {
        auto* wave = new wxCustomDataObject(wxDataFormat(type));
        wave->SetData(size, block);
        data->Add(wave);
    }
    // From here the clipboard owns data, and the composite owns both objects in it, so nothing is
    // deleted here.
    if (!wxTheClipboard->SetData(data)) {
        return false;
    }
    wxTheClipboard->Flush();
    return true;
}

bool GetWave(std::vector<uint8_t>& wave) {
    wave.clear();
    wxClipboardLocker locker;
    if (!locker) {
        return false;
    }
    for (const char* type : kTypes) {
        const wxDataFormat format(type);
        if (!wxTheClipboard->IsSupported(format)) {
            continue;
        }
        wxCustomDataObject data(format);
        if (wxTheClipboard->GetData(data) && data.GetSize() > 0) {
            const auto* bytes = static_cast<const uint8_t*>(data.GetData());
            wave.assign(bytes, bytes + data.GetSize());
            return true;
        }
    }
    return false;
}

}  // namespace clipboard
