#pragma once
// Shared by the writer's tests: a temporary folder, running the independent readers, and a small compound
// file and record walker of the tests' own, kept apart from the writer's code so that the two cannot share
// a mistake.
#include "xls/Workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace writertest {

inline uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "murrelix-writer-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = tmpl;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::string shellQuote(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

struct CommandResult {
    int exitCode = -1;
    std::string out;
};

// Runs a shell command and returns its standard output; standard error goes where the test's goes.
inline CommandResult runCommand(const std::string& command)
{
    CommandResult r;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return r;
    std::array<char, 65536> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string xlrdDumpScript()
{
    return std::string(MURRELIX_SOURCE_DIR) + "/tests/interop/xlrd_dump.py";
}

// What python3-xlrd reads from the files (see tests/interop/xlrd_dump.py for the line format).
inline CommandResult xlrdDump(const std::vector<std::string>& paths)
{
    std::string cmd = "/usr/bin/python3 " + shellQuote(xlrdDumpScript());
    for (const auto& p : paths)
        cmd += " " + shellQuote(p);
    return runCommand(cmd);
}

// The same quoting as Python's json.dumps(..., ensure_ascii=False).
inline std::string jsonQuote(std::string_view s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20) {
                char b[8];
                std::snprintf(b, sizeof b, "\\u%04x", c);
                out += b;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

inline std::string numberBits(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(b));
    return buf;
}

// The "cell" lines xlrd_dump.py prints for a sheet of the model. `dateXfs` lists the XFs whose number format
// xlrd takes for a date.
inline std::vector<std::string> expectedCellLines(const xls::Workbook& wb, size_t sheet,
                                                  const std::vector<uint16_t>& dateXfs = {})
{
    std::vector<std::string> out;
    const xls::Sheet& s = wb.sheets[sheet];
    for (size_t r = 0; r < s.rows.size(); ++r) {
        for (const xls::Cell& c : s.rows[r].cells) {
            std::string v;
            std::string kind;
            switch (c.type) {
            case xls::CellType::Blank:
                kind = "_", v = "-";
                break;
            case xls::CellType::Number:
                kind = std::find(dateXfs.begin(), dateXfs.end(), c.xf) != dateXfs.end() ? "d" : "n";
                v = numberBits(c.number);
                break;
            case xls::CellType::String:
                kind = "s", v = jsonQuote(wb.strings.get(c.value));
                break;
            case xls::CellType::Boolean:
                kind = "b", v = std::to_string(c.value);
                break;
            case xls::CellType::Error:
                kind = "e", v = std::to_string(c.value);
                break;
            }
            out.push_back("cell " + std::to_string(sheet) + " " + std::to_string(r) + " " + std::to_string(c.col) +
                          " " + kind + " " + v + " xf=" + std::to_string(c.xf));
        }
    }
    return out;
}

inline std::vector<std::string> linesStartingWith(const std::vector<std::string>& all, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const auto& l : all)
        if (l.rfind(prefix, 0) == 0)
            out.push_back(l);
    return out;
}

// The stream named `name` of a compound file, read by following its FAT chain. Enough for the writer's files
// (no mini stream); fails the test on anything unexpected.
inline std::vector<uint8_t> compoundStream(const std::vector<uint8_t>& file, std::u16string_view name)
{
    const size_t sectorSize = size_t(1) << le16(&file[0x1E]);
    auto sector = [&](uint32_t n) { return file.data() + (size_t(n) + 1) * sectorSize; };
    std::vector<uint32_t> fatSectors;
    for (size_t k = 0; k < 109 && k < le32(&file[0x2C]); ++k)
        fatSectors.push_back(le32(&file[0x4C + 4 * k]));
    for (uint32_t d = le32(&file[0x44]); fatSectors.size() < le32(&file[0x2C]);) {
        const uint8_t* s = sector(d);
        for (size_t k = 0; k + 1 < sectorSize / 4 && fatSectors.size() < le32(&file[0x2C]); ++k)
            fatSectors.push_back(le32(s + 4 * k));
        d = le32(s + sectorSize - 4);
    }
    std::vector<uint32_t> fat;
    for (uint32_t f : fatSectors)
        for (size_t k = 0; k < sectorSize / 4; ++k)
            fat.push_back(le32(sector(f) + 4 * k));
    auto chain = [&](uint32_t start) {
        std::vector<uint8_t> out;
        for (uint32_t s = start; s < 0xFFFFFFFA; s = fat.at(s)) {
            out.insert(out.end(), sector(s), sector(s) + sectorSize);
            if (out.size() > file.size())
                throw std::runtime_error("FAT cycle");
        }
        return out;
    };
    const std::vector<uint8_t> dir = chain(le32(&file[0x30]));
    for (size_t e = 0; e + 128 <= dir.size(); e += 128) {
        const uint16_t nameBytes = le16(&dir[e + 0x40]);
        std::u16string entryName;
        for (size_t i = 0; i + 2 < nameBytes; i += 2)
            entryName.push_back(static_cast<char16_t>(le16(&dir[e + i])));
        if (entryName == name && dir[e + 0x42] == 2) {
            std::vector<uint8_t> s = chain(le32(&dir[e + 0x74]));
            s.resize(le32(&dir[e + 0x78]));
            return s;
        }
    }
    throw std::runtime_error("stream not found");
}

struct Record {
    uint16_t type = 0;
    uint32_t offset = 0; // of the record header in the stream
    std::vector<uint8_t> body;
};

// Every record up to the zero padding at the end of the stream.
inline std::vector<Record> records(const std::vector<uint8_t>& stream)
{
    std::vector<Record> out;
    size_t pos = 0;
    while (pos + 4 <= stream.size()) {
        const uint16_t type = le16(&stream[pos]);
        const uint16_t len = le16(&stream[pos + 2]);
        if (type == 0 && len == 0)
            break;
        if (pos + 4 + len > stream.size())
            throw std::runtime_error("record past the end of the stream");
        Record r;
        r.type = type;
        r.offset = static_cast<uint32_t>(pos);
        r.body.assign(stream.begin() + pos + 4, stream.begin() + pos + 4 + len);
        out.push_back(std::move(r));
        pos += 4 + len;
    }
    return out;
}

inline std::vector<Record> workbookRecords(const std::vector<uint8_t>& file)
{
    return records(compoundStream(file, u"Workbook"));
}

// Decodes SST and its CONTINUE records independently of the writer: a cursor over the bodies that re-reads
// the flags byte wherever the characters cross a record boundary.
struct SstContents {
    uint32_t total = 0;
    uint32_t unique = 0;
    std::vector<std::u16string> strings;
    std::vector<std::pair<uint32_t, uint16_t>> starts; // per string: stream offset, offset in its record
};

inline SstContents decodeSst(const std::vector<Record>& recs)
{
    SstContents sst;
    size_t i = 0;
    while (i < recs.size() && recs[i].type != 0x00FC)
        ++i;
    if (i == recs.size())
        throw std::runtime_error("no SST");
    std::vector<const Record*> parts{&recs[i]};
    for (size_t j = i + 1; j < recs.size() && recs[j].type == 0x003C; ++j)
        parts.push_back(&recs[j]);
    sst.total = le32(&parts[0]->body[0]);
    sst.unique = le32(&parts[0]->body[4]);
    size_t part = 0;
    size_t pos = 8;
    for (uint32_t n = 0; n < sst.unique; ++n) {
        if (pos == parts[part]->body.size()) {
            ++part;
            pos = 0;
        }
        const auto& b = parts[part]->body;
        if (pos + 3 > b.size())
            throw std::runtime_error("string header split across records");
        sst.starts.emplace_back(parts[part]->offset + 4 + pos, static_cast<uint16_t>(pos + 4));
        const uint16_t cch = le16(&b[pos]);
        uint8_t flags = b[pos + 2];
        if (flags & 0x0C)
            throw std::runtime_error("rich or phonetic string");
        pos += 3;
        std::u16string s;
        while (s.size() < cch) {
            if (pos == parts[part]->body.size()) {
                ++part;
                if (part == parts.size())
                    throw std::runtime_error("SST ends inside a string");
                flags = parts[part]->body.at(0);
                pos = 1;
            }
            const auto& body = parts[part]->body;
            if (flags & 1) {
                if (pos + 2 > body.size())
                    throw std::runtime_error("UTF-16 unit split across records");
                s.push_back(static_cast<char16_t>(le16(&body[pos])));
                pos += 2;
            } else {
                s.push_back(body[pos]);
                pos += 1;
            }
        }
        sst.strings.push_back(std::move(s));
    }
    return sst;
}

// A workbook with most of what the writer has to get right: Cyrillic and Latin text, a string that crosses a
// CONTINUE, more than one SST record, RK and non-RK numbers, dates with built-in and custom formats,
// booleans, errors, formatted blanks, bold and italic fonts, column widths, a custom row height, a protected
// second sheet that is the active one.
struct RichWorkbook {
    xls::Workbook wb;
    std::string longText;
    static constexpr uint16_t kBold = 16, kItalicDate = 17, kThreeDecimals = 18, kShortDate = 19, kUnlocked = 20;
    static constexpr uint32_t kFillerRows = 600;

    RichWorkbook()
    {
        using xls::Cell;
        wb = xls::Workbook::makeDefault("Каталог");
        xls::Font bold;
        bold.weight = 700;
        xls::Font italic;
        italic.options = 0x0002;
        italic.name = "Times New Roman";
        wb.fonts.push_back(bold);   // font index 6: makeDefault's five fonts take 0-3 and 5
        wb.fonts.push_back(italic); // font index 7
        wb.formats = {{164, "0.000"}, {165, "dd.mm.yyyy"}};
        xls::XF x;
        x.font = 6;
        wb.xfs.push_back(x); // 16
        x = {};
        x.font = 7;
        x.format = 165;
        wb.xfs.push_back(x); // 17
        x = {};
        x.format = 164;
        wb.xfs.push_back(x); // 18
        x = {};
        x.format = 14;
        wb.xfs.push_back(x); // 19
        x = {};
        x.protection = 0;
        x.fillColors = (0x41 << 7) | 0x000D; // pattern colour 13, background: system window colour
        x.border2 = 0x04000000;              // solid fill
        wb.xfs.push_back(x);                 // 20

        auto str = [&](std::string_view s) { return wb.strings.add(s); };
        for (int i = 0; i < 5000; ++i)
            longText += i % 2 ? "Ж" : "z";
        auto& rows = wb.sheets[0].rows;
        rows.resize(5 + kFillerRows);
        rows[0].cells = {Cell::makeString(0, kBold, str("Исполнитель")), Cell::makeString(1, kBold, str("Альбом")),
                         Cell::makeString(2, kBold, str("Год")), Cell::makeString(3, kBold, str("Цена")),
                         Cell::makeString(4, kBold, str("Дата"))};
        rows[0].hasRecord = true;
        rows[0].height = 400;
        rows[0].options = 0x0140;
        rows[1].cells = {Cell::makeString(0, 15, str("Аквариум")), Cell::makeString(1, 15, str("Радио Африка")),
                         Cell::makeNumber(2, 15, 1983), Cell::makeNumber(3, kThreeDecimals, 2.5),
                         Cell::makeNumber(4, kItalicDate, 45000)};
        rows[2].cells = {Cell::makeString(0, 15, str("The Beatles")), Cell::makeString(1, 15, str("Abbey Road")),
                         Cell::makeNumber(2, 15, 1969), Cell::makeNumber(3, 15, 19.999),
                         Cell::makeNumber(4, kShortDate, 25384.5)};
        rows[3].cells = {Cell::makeString(0, 15, str("Zoë Keating")), Cell::makeBoolean(1, 15, true),
                         Cell::makeBoolean(2, 15, false), Cell::makeError(3, 15, 0x07), Cell::makeError(4, 15, 0x2A)};
        rows[4].cells = {Cell::makeString(0, 15, str(longText)), Cell::makeBlank(1, kUnlocked),
                         Cell::makeBlank(2, kUnlocked), Cell::makeBlank(3, kBold), Cell::makeNumber(4, 15, -0.1)};
        for (uint32_t i = 0; i < kFillerRows; ++i) {
            const std::string n = std::to_string(i);
            rows[5 + i].cells = {Cell::makeString(0, 15, str("Artist " + n)),
                                 Cell::makeString(1, 15, str("Альбом " + n)), Cell::makeNumber(2, 15, 1950.0 + i % 70),
                                 Cell::makeNumber(3, 15, i * 1.1)};
        }
        wb.sheets[0].columns = {{0, 0, 8000, 15, 0}, {1, 1, 6000, 15, 0}, {3, 4, 3000, 15, 0}};

        xls::Sheet second;
        second.name = "Second";
        second.isProtected = true;
        second.rows.resize(3);
        second.rows[0].cells = {Cell::makeString(0, 15, str("Аквариум")), Cell::makeNumber(1, 15, 7)};
        second.rows[2].cells = {Cell::makeString(2, kUnlocked, str("редактируемая"))};
        wb.sheets.push_back(second);
        wb.activeSheet = 1;
    }
};

inline std::u16string u16(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

} // namespace writertest
