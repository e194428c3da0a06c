/*
 * Writes a paged document straight to PDF. For each page the canvas turns paint calls into a
 * content stream, which the file class compresses, numbers and buffers; fonts, resources and the
 * page tree follow once all pages are painted. One canvas serves the whole document, so its font
 * list and its fits flag carry over from page to page while the drawing state restarts. Output
 * goes through a QSaveFile, so the target path changes only when the final commit succeeds.
 */
#include "toolkit/PdfCanvas.h"

#include <QFont>
#include <QRawFont>
#include <QSaveFile>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace toolkit {

namespace {

constexpr double PointsPerTwip = 1 / 20.0;
constexpr int CompressionLevel = 1; // zlib's fastest

// The standard font with the font's widths, or "" when none has them.
QByteArray standardFont(const QRawFont &font) {
    static const QStringList sans = {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")};
    static const QStringList serif = {QStringLiteral("Liberation Serif"),
                                      QStringLiteral("Times New Roman")};
    static const QStringList mono = {QStringLiteral("Liberation Mono"),
                                     QStringLiteral("Courier New")};
    const char *const *names;
    static const char *const helvetica[] = {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique",
                                            "Helvetica-BoldOblique"};
    static const char *const times[] = {"Times-Roman", "Times-Bold", "Times-Italic",
                                        "Times-BoldItalic"};
    static const char *const courier[] = {"Courier", "Courier-Bold", "Courier-Oblique",
                                          "Courier-BoldOblique"};
    const QString family = font.familyName();
    if (sans.contains(family))
        names = helvetica;
    else if (serif.contains(family))
        names = times;
    else if (mono.contains(family))
        names = courier;
    else
        return {};
    // Bold adds 1 and any slant adds 2, matching the order of the name tables: bold italic gives
    // 3, the last entry.
    const int variant =
        (font.weight() >= QFont::DemiBold ? 1 : 0) + (font.style() != QFont::StyleNormal ? 2 : 0);
    return names[variant];
}

// The character's byte in WinAnsiEncoding, or 0 when it has none.
char winAnsi(char16_t c) {
    // In these two ranges the byte equals the code point. Control characters, tab and line break
    // included, fall through to 0 and so count as not encodable.
    if ((c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c <= 0xff)) return char(c);
    static const std::pair<char16_t, unsigned char> extra[] = {
        {0x20ac, 0x80}, {0x201a, 0x82}, {0x0192, 0x83}, {0x201e, 0x84}, {0x2026, 0x85},
        {0x2020, 0x86}, {0x2021, 0x87}, {0x02c6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8a},
        {0x2039, 0x8b}, {0x0152, 0x8c}, {0x017d, 0x8e}, {0x2018, 0x91}, {0x2019, 0x92},
        {0x201c, 0x93}, {0x201d, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97},
        {0x02dc, 0x98}, {0x2122, 0x99}, {0x0161, 0x9a}, {0x203a, 0x9b}, {0x0153, 0x9c},
        {0x017e, 0x9e}, {0x0178, 0x9f},
    };
    for (const auto &[unicode, byte] : extra)
        if (unicode == c) return char(byte);
    return 0;
}

// Appends the value with at most the decimals, without trailing zeros, and a space. Positions
// and sizes are whole twips: half a twip is a hundredth of a millimetre.
void appendNumber(std::string &out, double value, int decimals = 0) {
    long long scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // Rounding to a scaled integer first keeps the output free of exponents and locale, and a tiny
    // negative value becomes plain 0 without a minus sign. For example, 595.3 with 3 decimals is
    // 595300, split into 595 and a fraction of 300.
    long long scaled = std::llround(value * double(scale));
    char text[48];
    char *end = text;
    if (scaled < 0) {
        *end++ = '-';
        scaled = -scaled;
    }
    end = std::to_chars(end, text + 24, scaled / scale).ptr;
    long long fraction = scaled % scale;
    if (fraction) {
        *end++ = '.';
        // Stops as soon as the rest is zero, which drops trailing zeros but keeps leading ones:
        // 0.05 with 3 decimals leaves 50, so unit 100 writes '0', unit 10 writes '5' and the loop
        // ends.
        for (long long unit = scale / 10; fraction; unit /= 10) {
            *end++ = char('0' + fraction / unit);
            fraction %= unit;
        }
    }
    *end++ = ' ';
    out.append(text, end - text);
}

// One page's content stream, in twips from the paper's top-left corner. Texts go in one text
// object until a shape or rule comes; colours, font and line width are set only when they change.
class PdfCanvas : public PageCanvas {
public:
    // Fonts met so far, in resource order (/F1, /F2, ...).
    const std::vector<QByteArray> &fonts() const { return m_fonts; }
    bool fits() const { return m_fits; }

    // Starts a page. The matrix scales twips to points and flips the y axis, so y = 0 lands at the
    // paper's top edge and y grows downwards. The remembered colours, width and font must be reset
    // here because each page's content starts from PDF's default graphics state; the font list is
    // kept, as all pages share one resource dictionary.
    void begin(double paperHeight) {
        m_content.clear();
        m_content += "0.05 0 0 -0.05 0 ";
        appendNumber(m_content, paperHeight * PointsPerTwip, 3);
        m_content += "cm 2 J\n";
        m_fill = m_stroke = qRgb(0, 0, 0); // PDF's own start: black, one unit wide
        m_width = 1;
        m_font = -1;
        m_inText = false;
    }
    // Closes a text object left open by the last text. The returned reference is to the canvas's
    // own buffer, which the next begin() clears.
    const std::string &finish() {
        endText();
        return m_content;
    }

    void fillRect(const QRect &rect, const QColor &color) override {
        endText();
        setColor(color, m_fill, "rg\n");
        appendRect(rect);
        m_content += "f\n";
    }
    void strokeRect(const QRect &rect, const QColor &color, int width) override {
        endText();
        setPen(color, width);
        appendRect(rect);
        m_content += "S\n";
    }
    void drawLines(const QList<QLineF> &lines, const QColor &color, int width) override {
        endText();
        setPen(color, width);
        for (const QLineF &line : lines) {
            appendNumber(m_content, line.x1());
            appendNumber(m_content, line.y1());
            m_content += "m ";
            appendNumber(m_content, line.x2());
            appendNumber(m_content, line.y2());
            m_content += "l\n";
        }
        m_content += "S\n";
    }
    // The glyph indexes and positions are ignored: the viewer advances by the standard font's own
    // widths, which is why only fonts with matching widths are accepted. A missing font or
    // character clears m_fits and returns before anything is added to the page.
    void drawText(const QRawFont &font, const QColor &color, QPointF origin, const QString &text,
                  const QList<quint32> &, const QList<double> &) override {
        const int index = fontIndex(font);
        if (index < 0) return;
        // Room for the worst case, in which every character needs a backslash; the string is cut
        // to its real length after the loop.
        m_string.resize(size_t(2 * text.size()));
        char *out = m_string.data();
        for (const QChar c : text) {
            const char byte = winAnsi(c.unicode());
            if (!byte) {
                m_fits = false;
                return;
            }
            if (byte == '(' || byte == ')' || byte == '\\') *out++ = '\\';
            *out++ = byte;
        }
        m_string.resize(size_t(out - m_string.data()));
        if (!m_inText) {
            m_content += "BT 1 0 0 -1 0 0 Tm\n"; // text upright on the flipped page
            m_line = QPoint();
            m_inText = true;
        }
        if (index != m_font || font.pixelSize() != m_size) {
            m_font = index;
            m_size = font.pixelSize();
            m_content += "/F";
            m_content += std::to_string(index + 1);
            m_content += ' ';
            appendNumber(m_content, m_size, 2);
            m_content += "Tf\n";
        }
        setColor(color, m_fill, "rg\n");
        // Each line starts from the previous one's start, in the upright text space.
        const QPoint at = origin.toPoint();
        // Td takes an offset from the previous line's start, and y is subtracted the other way
        // round because text space points up: going from (100, 200) to (100, 440) writes "0 -240
        // Td". Offsets are taken between rounded positions, so rounding errors do not add up down
        // the page.
        appendNumber(m_content, at.x() - m_line.x());
        appendNumber(m_content, m_line.y() - at.y());
        m_line = at;
        m_content += "Td (";
        m_content += m_string;
        m_content += ") Tj\n";
    }

private:
    // Looks a font up by the address of its QRawFont, which spares the name matching on each text.
    // The fonts must therefore stay alive at the same address for as long as the canvas is in use.
    // Different QRawFonts that map to one standard name, such as two sizes of it, share a single
    // index; the size is tracked separately in drawText.
    int fontIndex(const QRawFont &font) {
        for (const auto &[known, index] : m_known)
            if (known == &font) return index;
        const QByteArray name = standardFont(font);
        int index = -1;
        if (name.isEmpty()) {
            m_fits = false;
        } else {
            const auto it = std::find(m_fonts.begin(), m_fonts.end(), name);
            index = int(it - m_fonts.begin());
            if (it == m_fonts.end()) m_fonts.push_back(name);
        }
        m_known.emplace_back(&font, index);
        return index;
    }
    // Path operators are not allowed inside a text object, so each shape or rule calls this first.
    void endText() {
        if (m_inText) m_content += "ET\n";
        m_inText = false;
    }
    // The caller passes m_fill or m_stroke as the current colour, so fills and texts share one
    // state and outlines and rules the other. Alpha is dropped: rgb() is always opaque.
    void setColor(const QColor &color, QRgb &current, const char *op) {
        const QRgb rgb = color.rgb();
        if (rgb == current) return;
        current = rgb;
        appendNumber(m_content, qRed(rgb) / 255.0, 3);
        appendNumber(m_content, qGreen(rgb) / 255.0, 3);
        appendNumber(m_content, qBlue(rgb) / 255.0, 3);
        m_content += op;
    }
    void setPen(const QColor &color, int width) {
        setColor(color, m_stroke, "RG\n");
        if (width == m_width) return;
        m_width = width;
        appendNumber(m_content, width);
        m_content += "w\n";
    }
    void appendRect(const QRect &rect) {
        appendNumber(m_content, rect.x());
        appendNumber(m_content, rect.y());
        appendNumber(m_content, rect.width());
        appendNumber(m_content, rect.height());
        m_content += "re ";
    }

    std::string m_content;
    std::string m_string;
    std::vector<QByteArray> m_fonts;
    std::vector<std::pair<const QRawFont *, int>> m_known;
    bool m_fits = true;
    QRgb m_fill = 0;
    QRgb m_stroke = 0;
    double m_width = 0;
    int m_font = -1;
    double m_size = 0;
    bool m_inText = false;
    QPoint m_line; // where the last line of text started
};

// The file's objects, written in turn, with the offsets the cross-reference table needs.
class PdfFile {
public:
    explicit PdfFile(const QString &path) : m_file(path) {}

    bool open() {
        if (!m_file.open(QIODevice::WriteOnly)) return false;
        // The four bytes above 127 in the second line tell transfer tools that the file is binary.
        m_out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
        return true;
    }
    void object(int number, const QByteArray &body) {
        startObject(number);
        m_out += body;
        m_out += "\nendobj\n";
        flushIfFull();
    }
    // qCompress puts a 4-byte length before the zlib data; FlateDecode expects the zlib data
    // alone, so those bytes are skipped and left out of /Length.
    void stream(int number, const std::string &data) {
        const QByteArray packed =
            qCompress(reinterpret_cast<const uchar *>(data.data()), qsizetype(data.size()),
                      CompressionLevel); // its length, then zlib
        const qsizetype length = packed.size() - 4;
        startObject(number);
        m_out += "<< /Length " + QByteArray::number(length) + " /Filter /FlateDecode >>\nstream\n";
        m_out.append(packed.constData() + 4, length);
        m_out += "\nendstream\nendobj\n";
        flushIfFull();
    }
    // Objects may have been written in any order, but each number from 1 up to the highest must
    // have been used, since the table takes one offset for each.
    bool commit(int root, int info) {
        // Taken before the table is appended, because startxref must point at the word "xref".
        const qint64 xref = position();
        const int size = int(m_offsets.size());
        m_out += "xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n";
        char entry[32];
        for (int i = 1; i < size; ++i) {
            // Each entry must be exactly 20 bytes, which is why a space precedes the line break.
            // The first object written starts at 15, after the header, and gives "0000000015 00000
            // n ".
            std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", m_offsets[size_t(i)]);
            m_out += entry;
        }
        m_out += "trailer\n<< /Size " + QByteArray::number(size) + " /Root " +
                 QByteArray::number(root) + " 0 R /Info " + QByteArray::number(info) +
                 " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        write();
        if (m_failed) {
            m_file.cancelWriting();
            return false;
        }
        return m_file.commit();
    }
    void cancel() { m_file.cancelWriting(); }

private:
    // Offsets count from the start of the file, so bytes already written and bytes still buffered
    // both go in.
    qint64 position() const { return m_written + m_out.size(); }
    void startObject(int number) {
        if (m_offsets.size() <= size_t(number)) m_offsets.resize(size_t(number) + 1);
        m_offsets[size_t(number)] = position();
        m_out += QByteArray::number(number) + " 0 obj\n";
    }
    void flushIfFull() {
        // Checked after each whole object, so the buffer can exceed 1 MiB by the size of one
        // object.
        if (m_out.size() >= (1 << 20)) write();
    }
    // A write cut short (a full disk) sets no error on the file: it is counted here.
    void write() {
        if (m_file.write(m_out) != m_out.size()) m_failed = true;
        m_written += m_out.size();
        m_out.clear();
    }

    QSaveFile m_file;
    bool m_failed = false;
    QByteArray m_out;
    qint64 m_written = 0;
    std::vector<qint64> m_offsets{0};
};

// A text string as PDF keeps one: UTF-16BE with its byte-order mark, in hex.
QByteArray textString(const QString &text) {
    // The byte-order mark marks the string as UTF-16; "A" becomes <feff0041>.
    QByteArray utf16 = "\xfe\xff";
    for (const QChar c : text) {
        utf16 += char(c.unicode() >> 8);
        utf16 += char(c.unicode() & 0xff);
    }
    return '<' + utf16.toHex() + '>';
}

} // namespace

DirectPdf writeDirectPdf(const PagedDocument &document, const QString &path, Progress *progress) {
    // Fixed object numbers. The strings below spell out "2 0 R" for Pages and "4 0 R" for
    // Resources, so a change here must be made there too.
    enum : int { Catalog = 1, Pages, Info, Resources, FirstPage };
    PdfFile file(path);
    if (!file.open()) return DirectPdf::Failed;
    const QSizeF paper = paperTwips(document.pageLayout());
    std::string box = "[0 0 ";
    appendNumber(box, paper.width() * PointsPerTwip, 3);
    appendNumber(box, paper.height() * PointsPerTwip, 3);
    const QByteArray mediaBox = QByteArray::fromStdString(box + ']');

    PdfCanvas canvas;
    const int count = document.pageCount();
    QByteArray kids;
    for (int i = 0; i < count; ++i) {
        if (progress && progress->cancelled()) {
            file.cancel();
            return DirectPdf::Cancelled;
        }
        canvas.begin(paper.height());
        document.paintPage(canvas, i);
        // Checked before the page is written; a misfit on a late page still abandons the whole
        // file.
        if (!canvas.fits()) {
            file.cancel();
            return DirectPdf::NoStandardFont;
        }
        // Each page takes two numbers, content then page object: page 0 has 5 and 6, page 1 has 7
        // and 8. With 3 pages the fonts start at 11.
        const int content = FirstPage + 2 * i;
        file.stream(content, canvas.finish());
        file.object(content + 1, "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox +
                                     " /Resources 4 0 R /Contents " + QByteArray::number(content) +
                                     " 0 R >>");
        kids += QByteArray::number(content + 1) + " 0 R ";
        if (progress) progress->advance(i + 1);
    }
    // Fonts come after the pages because the list is complete only once all are painted. Pages can
    // refer to Resources before it is written, as readers find objects through the offset table.
    QByteArray fonts;
    for (size_t f = 0; f < canvas.fonts().size(); ++f) {
        const int number = FirstPage + 2 * count + int(f);
        file.object(number, "<< /Type /Font /Subtype /Type1 /BaseFont /" + canvas.fonts()[f] +
                                " /Encoding /WinAnsiEncoding >>");
        fonts += "/F" + QByteArray::number(int(f) + 1) + ' ' + QByteArray::number(number) + " 0 R ";
    }
    file.object(Resources, "<< /Font << " + fonts + ">> >>");
    file.object(Pages,
                "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>");
    file.object(Info, "<< /Title " + textString(document.caption()) +
                          " /Creator (Caixolo) /Producer (Caixolo) >>");
    file.object(Catalog, "<< /Type /Catalog /Pages 2 0 R >>");
    return file.commit(Catalog, Info) ? DirectPdf::Written : DirectPdf::Failed;
}

} // namespace toolkit
