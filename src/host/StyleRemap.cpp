#include "host/HostData.h"

#include "xls/NumberFormat.h"

#include <algorithm>
#include <limits>

namespace host {

namespace {

constexpr uint32_t rgb(uint32_t hex) // 0xRRGGBB to the model's 0x00BBGGRR
{
    return ((hex >> 16) & 0xFF) | (hex & 0xFF00) | ((hex & 0xFF) << 16);
}

// Colour indexes 8..63 of a workbook without a PALETTE record.
constexpr std::array<uint32_t, 56> kDefaultPalette = {
    rgb(0x000000), rgb(0xFFFFFF), rgb(0xFF0000), rgb(0x00FF00), rgb(0x0000FF), rgb(0xFFFF00), rgb(0xFF00FF),
    rgb(0x00FFFF), rgb(0x800000), rgb(0x008000), rgb(0x000080), rgb(0x808000), rgb(0x800080), rgb(0x008080),
    rgb(0xC0C0C0), rgb(0x808080), rgb(0x9999FF), rgb(0x993366), rgb(0xFFFFCC), rgb(0xCCFFFF), rgb(0x660066),
    rgb(0xFF8080), rgb(0x0066CC), rgb(0xCCCCFF), rgb(0x000080), rgb(0xFF00FF), rgb(0xFFFF00), rgb(0x00FFFF),
    rgb(0x800080), rgb(0x800000), rgb(0x008080), rgb(0x0000FF), rgb(0x00CCFF), rgb(0xCCFFFF), rgb(0xCCFFCC),
    rgb(0xFFFF99), rgb(0x99CCFF), rgb(0xFF99CC), rgb(0xCC99FF), rgb(0xFFCC99), rgb(0x3366FF), rgb(0x33CCCC),
    rgb(0x99CC00), rgb(0xFFCC00), rgb(0xFF9900), rgb(0xFF6600), rgb(0x666699), rgb(0x969696), rgb(0x003366),
    rgb(0x339966), rgb(0x003300), rgb(0x333300), rgb(0x993300), rgb(0x993366), rgb(0x333399), rgb(0x333333),
};

const std::array<uint32_t, 56>& paletteOf(const xls::Workbook& wb)
{
    return wb.palette ? *wb.palette : kDefaultPalette;
}

bool isPaletteColour(uint32_t index)
{
    return index >= 8 && index < 64;
}

// Whether anything visible in the workbook refers to a palette entry, so that replacing the palette
// would change its look.
bool usesPalette(const xls::Workbook& wb)
{
    for (const auto& f : wb.fonts) {
        if (isPaletteColour(f.color))
            return true;
    }
    for (const auto& x : wb.xfs) {
        const uint32_t b1 = x.border1, b2 = x.border2;
        if (((b1 & 0xF) && isPaletteColour((b1 >> 16) & 0x7F)) ||
            (((b1 >> 4) & 0xF) && isPaletteColour((b1 >> 23) & 0x7F)) ||
            (((b1 >> 8) & 0xF) && isPaletteColour(b2 & 0x7F)) ||
            (((b1 >> 12) & 0xF) && isPaletteColour((b2 >> 7) & 0x7F)) ||
            (((b2 >> 21) & 0xF) && isPaletteColour((b2 >> 14) & 0x7F)))
            return true;
        if ((b2 >> 26) && (isPaletteColour(x.fillColors & 0x7F) || isPaletteColour((x.fillColors >> 7) & 0x7F)))
            return true;
    }
    return false;
}

uint32_t recolour(uint32_t index, const std::array<uint8_t, 64>& colours)
{
    return index < 64 ? colours[index] : index;
}

uint32_t replaceBits(uint32_t word, int shift, uint32_t value)
{
    return (word & ~(0x7Fu << shift)) | (value << shift);
}

void recolour(xls::XF& x, const std::array<uint8_t, 64>& colours)
{
    auto field = [&](uint32_t& word, int shift) {
        word = replaceBits(word, shift, recolour((word >> shift) & 0x7F, colours));
    };
    field(x.border1, 16);
    field(x.border1, 23);
    field(x.border2, 0);
    field(x.border2, 7);
    field(x.border2, 14);
    uint32_t fill = x.fillColors;
    field(fill, 0);
    field(fill, 7);
    x.fillColors = static_cast<uint16_t>(fill);
}

// Family and character set are hints for choosing a font on systems without Unicode fonts; cell text is
// Unicode here, so writers that differ only in those hints (xlwt says "system default") share a font.
bool sameFont(const xls::Font& a, const xls::Font& b)
{
    return a.height == b.height && a.options == b.options && a.color == b.color && a.weight == b.weight &&
           a.escapement == b.escapement && a.underline == b.underline && a.name == b.name;
}

// Border colours without a line and fill colours without a pattern are never seen; writers leave
// different values there.
xls::XF visiblePart(const xls::XF& x)
{
    xls::XF v = x;
    const uint32_t b1 = x.border1;
    if (!(b1 & 0xF))
        v.border1 &= ~(0x7Fu << 16);
    if (!((b1 >> 4) & 0xF))
        v.border1 &= ~(0x7Fu << 23);
    if (!((b1 >> 8) & 0xF))
        v.border2 &= ~0x7Fu;
    if (!((b1 >> 12) & 0xF))
        v.border2 &= ~(0x7Fu << 7);
    if (!((x.border2 >> 21) & 0xF))
        v.border2 &= ~(0x7Fu << 14);
    if (!(x.border2 >> 26))
        v.fillColors = 0;
    return v;
}

bool sameLook(const xls::XF& x, const xls::XF& y)
{
    const xls::XF a = visiblePart(x), b = visiblePart(y);
    return a.font == b.font && a.format == b.format && (a.protection & 0x3) == (b.protection & 0x3) &&
           a.alignment == b.alignment && a.rotation == b.rotation && a.indent == b.indent && a.border1 == b.border1 &&
           a.border2 == b.border2 && a.fillColors == b.fillColors;
}

uint16_t fontIndexOfSlot(size_t slot)
{
    return static_cast<uint16_t>(slot < 4 ? slot : slot + 1);
}

uint16_t mapFont(Application::Impl& impl, WorkbookData& dst, const StyleSnapshot& src, const XfMap& map, uint16_t index)
{
    const xls::Font* found = src.styles.font(index);
    xls::Font font = found ? *found : (src.styles.fonts.empty() ? xls::Font{} : src.styles.fonts.front());
    if (map.mapColours)
        font.color = static_cast<uint16_t>(recolour(font.color, map.colours));
    auto& fonts = dst.model.fonts;
    for (size_t i = 0; i < fonts.size(); ++i) {
        if (sameFont(fonts[i], font))
            return fontIndexOfSlot(i);
    }
    if (fonts.size() >= 500)
        throw Error("В книге " + inQuotes(dst.name) + " слишком много разных шрифтов: вставить ячейки нельзя.");
    fonts.push_back(std::move(font));
    impl.stylesChanged(dst);
    return fontIndexOfSlot(fonts.size() - 1);
}

uint16_t mapFormat(Application::Impl& impl, WorkbookData& dst, const StyleSnapshot& src, uint16_t id)
{
    const auto srcCode = src.styles.formatCode(id);
    if (!srcCode)
        return 0; // unknown to the source as well: it showed as General
    const std::string code(*srcCode);
    xls::Workbook& model = dst.model;
    if (const auto own = model.formatCode(id); own && *own == code)
        return id;
    for (const auto& f : model.formats) {
        if (f.code == code && model.formatCode(f.id) == std::optional<std::string_view>(code))
            return f.id;
    }
    for (uint16_t i = 0; i < 50; ++i) {
        const auto builtIn = xls::builtInFormatCode(i);
        if (builtIn && *builtIn == code && model.formatCode(i) == builtIn)
            return i;
    }
    // Custom formats are numbered from 164 up, after every id the destination already uses.
    uint32_t next = 164;
    for (const auto& f : model.formats)
        next = std::max<uint32_t>(next, uint32_t{f.id} + 1);
    if (next > std::numeric_limits<uint16_t>::max())
        throw Error("В книге " + inQuotes(dst.name) + " слишком много числовых форматов: вставить ячейки нельзя.");
    model.formats.push_back(xls::Format{static_cast<uint16_t>(next), code});
    impl.stylesChanged(dst);
    return static_cast<uint16_t>(next);
}

} // namespace

XfMap& xfMapFor(Application::Impl& impl, WorkbookData& dst, const StyleSnapshot& src)
{
    for (auto& m : dst.xfMaps) {
        if (m.snapshotId == src.id)
            return m;
    }
    XfMap m;
    m.snapshotId = src.id;
    m.xfs.assign(src.styles.xfs.size(), -1);
    m.dates.assign(src.styles.xfs.size(), -1);
    const auto& from = paletteOf(src.styles);
    if (from != paletteOf(dst.model)) {
        if (!usesPalette(dst.model)) {
            // Nothing in the destination depends on its palette (a new result workbook): take the source's,
            // so the pasted colours stay exact.
            dst.model.palette = src.styles.palette;
            impl.stylesChanged(dst);
            dst.xfMaps.clear();
        } else {
            const auto& to = paletteOf(dst.model);
            m.mapColours = true;
            for (size_t i = 0; i < 64; ++i)
                m.colours[i] = static_cast<uint8_t>(i);
            for (size_t i = 0; i < 56; ++i) {
                const uint32_t c = from[i];
                int64_t best = std::numeric_limits<int64_t>::max();
                for (size_t j = 0; j < 56; ++j) {
                    const uint32_t d = to[j];
                    const int64_t dr = int64_t(c & 0xFF) - int64_t(d & 0xFF);
                    const int64_t dg = int64_t((c >> 8) & 0xFF) - int64_t((d >> 8) & 0xFF);
                    const int64_t db = int64_t((c >> 16) & 0xFF) - int64_t((d >> 16) & 0xFF);
                    const int64_t dist = dr * dr + dg * dg + db * db;
                    // Prefer the same index on a tie, so unchanged entries keep their numbers.
                    if (dist < best || (dist == best && j == i)) {
                        best = dist;
                        m.colours[i + 8] = static_cast<uint8_t>(j + 8);
                    }
                }
            }
        }
    }
    if (dst.xfMaps.size() >= 8)
        dst.xfMaps.erase(dst.xfMaps.begin());
    dst.xfMaps.push_back(std::move(m));
    return dst.xfMaps.back();
}

uint16_t mapXf(Application::Impl& impl, WorkbookData& dst, const StyleSnapshot& src, XfMap& map, uint16_t xf)
{
    if (xf >= map.xfs.size())
        return 15; // a cell whose XF the source never had: it showed with the default format
    if (map.xfs[xf] >= 0)
        return static_cast<uint16_t>(map.xfs[xf]);
    const xls::XF& from = src.styles.xfs[xf];
    xls::XF x = from;
    x.font = mapFont(impl, dst, src, map, from.font);
    x.format = mapFormat(impl, dst, src, from.format);
    // A cell XF whose parent is the Normal style and that carries every attribute itself, so that it
    // looks the same whatever the destination's styles are.
    x.protection = static_cast<uint16_t>(from.protection & 0x0003);
    x.usedAttributes = static_cast<uint8_t>(from.usedAttributes | 0xFC);
    if (map.mapColours)
        recolour(x, map.colours);
    auto& xfs = dst.model.xfs;
    int32_t result = -1;
    for (size_t i = 0; i < xfs.size(); ++i) {
        if (!(xfs[i].protection & 0x0004) && sameLook(xfs[i], x)) {
            result = static_cast<int32_t>(i);
            break;
        }
    }
    if (result < 0) {
        if (xfs.size() >= 4000)
            throw Error("В книге " + inQuotes(dst.name) +
                        " слишком много разных форматов ячеек: вставить ячейки нельзя.");
        xfs.push_back(x);
        impl.stylesChanged(dst);
        result = static_cast<int32_t>(xfs.size() - 1);
    }
    map.xfs[xf] = result;
    return static_cast<uint16_t>(result);
}

} // namespace host

namespace host {

bool isDateXf(const StyleSnapshot& src, XfMap& map, uint16_t xf)
{
    if (xf >= map.dates.size())
        return false;
    if (map.dates[xf] < 0) {
        const auto code = src.styles.formatCode(src.styles.xfs[xf].format);
        map.dates[xf] = code && xls::NumberFormat::parse(*code).isDateTime() ? 1 : 0;
    }
    return map.dates[xf] == 1;
}

} // namespace host
