#pragma once
// A version 3 compound file (512-byte sectors) that holds one stream, "Workbook", stored as one contiguous
// chain. The stream is padded to 4096 bytes or more, so it never goes to the mini stream and the file needs
// no MiniFAT.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace xls {

class CompoundFileWriter {
public:
    static constexpr size_t kSectorSize = 512;
    static constexpr size_t kHeaderSize = 512;

    // A buffer with room for the header; the caller appends the stream right after it. `streamSizeHint`
    // reserves the whole file at once.
    static std::vector<uint8_t> begin(size_t streamSizeHint);

    // Pads the stream that follows the header, appends the FAT, any DIFAT sectors and the directory, and
    // fills in the header. Throws xls::Error(Kind::Write) when the stream is beyond what version 3 can hold.
    static void finish(std::vector<uint8_t>& file);

    // Sectors the file will need for a stream of `streamSize` bytes (after padding): data, FAT, DIFAT, and
    // the directory. Exposed so tests can aim at the boundaries.
    struct Layout {
        uint32_t streamSectors = 0;
        uint32_t fatSectors = 0;
        uint32_t difatSectors = 0;
        size_t paddedStreamSize = 0;
    };
    static Layout layoutFor(size_t streamSize);

    // The same file in pieces, for a stream written straight to disk: the stream goes at kHeaderSize, padded
    // with zeros to `paddedStreamSize`; the trailer (FAT, DIFAT, directory) follows it; the header goes at 0.
    // checkedLayout() throws as finish() does.
    static Layout checkedLayout(size_t streamSize);
    static std::vector<uint8_t> trailer(const Layout& layout);
    static void header(const Layout& layout, uint8_t* header);
};

} // namespace xls
