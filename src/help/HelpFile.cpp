/*
 * Turns the help file's marked-up text into numbered topics and renders them as HTML or plain
 * words. Parse does the line work once: it drops comments, joins continued lines and stores the
 * rest with their markup. Html and PlainText interpret that markup on every call, so both rely on
 * a stored line being a whole paragraph, heading, list item or code line. Search works on
 * PlainText, and the link pattern is shared by both renderings and Links.
 */
#include "HelpFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// A link's label can hold no bracket or bar, and its target is digits only; anything else in
// brackets stays ordinary text.
const QRegularExpression& LinkPattern() {
    static const QRegularExpression pattern(QStringLiteral("\\[([^\\[\\]|]+)\\|(\\d+)\\]"));
    return pattern;
}

// One text line to HTML: escaped, with its links and bold parts.
QString InlineHtml(const QString& line) {
    QString out;
    qsizetype at = 0;
    // Splitting at the bold marks puts bold text at the odd indexes: "a**b**c" gives a, b, c and
    // only b is wrapped. Escaping first is harmless, as it leaves asterisks alone.
    auto plain = [&out](QStringView text) {
        const QStringList parts = text.toString().toHtmlEscaped().split(QStringLiteral("**"));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0)
                out += i % 2 ? QStringLiteral("<b>") : QStringLiteral("</b>");
            out += parts[i];
        }
        // An even number of parts means the last bold mark was never closed, so the tag is closed
        // here and cannot run into a link or the next block.
        if (parts.size() % 2 == 0)
            out += QStringLiteral("</b>");
    };
    for (const QRegularExpressionMatch& m : LinkPattern().globalMatch(line)) {
        plain(QStringView(line).mid(at, m.capturedStart() - at));
        out += QStringLiteral("<a href=\"topic:") + m.captured(2) + QStringLiteral("\">") +
               m.captured(1).toHtmlEscaped() + QStringLiteral("</a>");
        at = m.capturedEnd();
    }
    // The text after the last link, or the whole line when it has none.
    plain(QStringView(line).mid(at));
    return out;
}

// "[Range|5]" becomes "Range": the label stays, the number goes.
QString InlinePlain(QString line) {
    line.replace(LinkPattern(), QStringLiteral("\\1"));
    line.remove(QStringLiteral("**"));
    return line;
}

bool IsCode(const QString& line) {
    return line.startsWith(QStringLiteral("    "));
}

// A heading or a list item: a block of its own, never the rest of the line before it.
bool IsBlockStart(const QString& line) {
    return line.startsWith(QStringLiteral("## ")) || line.startsWith(QStringLiteral("- "));
}

} // namespace

// Only a failed open sets error. Malformed lines do not fail the load, and since no problems list
// is passed they go unreported.
std::optional<HelpFile> HelpFile::Load(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return Parse(QString::fromUtf8(file.readAll()));
}

HelpFile HelpFile::Parse(const QString& text, QStringList* problems) {
    static const QRegularExpression header(QStringLiteral("^@@\\s+(\\d+)\\s+(.+)$"));
    HelpFile help;
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    int lineNumber = 0;
    for (const QString& raw : normalized.split('\n')) {
        ++lineNumber;
        QString line = raw;
        // With trailing blanks cut, a line of blanks alone counts as empty and ends a paragraph
        // instead of passing for code.
        while (line.endsWith(' ') || line.endsWith('\t'))
            line.chop(1);
        // Skipped before anything is stored, so a comment inside a paragraph does not break it in
        // two.
        if (line.startsWith(';'))
            continue;
        if (line.startsWith(QStringLiteral("@@"))) {
            const QRegularExpressionMatch m = header.match(line);
            // Stays false both when the header does not match and when the number is too large for
            // an int.
            bool ok = false;
            const int number = m.hasMatch() ? m.captured(1).toInt(&ok) : 0;
            // The first topic with a number wins. Zero is refused too; HelpWindow uses it for "no
            // topic shown".
            if (!ok || number <= 0 || help.Topic(number)) {
                if (problems)
                    *problems << QStringLiteral("line %1: bad or repeated topic").arg(lineNumber);
                continue;
            }
            help.topics_.push_back({number, m.captured(2).trimmed(), {}});
            continue;
        }
        if (help.topics_.empty()) {
            if (!line.isEmpty() && problems)
                *problems << QStringLiteral("line %1: text before the first topic").arg(lineNumber);
            continue;
        }
        // A line that goes on with a paragraph or a list item joins it, so that a link or a
        // bold part may run across the break.
        QStringList& lines = help.topics_.back().lines;
        // Joining needs running text on both sides: "- one" followed by "two" is stored as "- one
        // two", while an empty line, a code line or a heading before it makes the line start
        // afresh.
        if (!line.isEmpty() && !IsCode(line) && !IsBlockStart(line) && !lines.isEmpty() &&
            !lines.constLast().isEmpty() && !IsCode(lines.constLast()) &&
            !lines.constLast().startsWith(QStringLiteral("## "))) {
            lines.last() += ' ' + line.trimmed();
            continue;
        }
        // Empty lines are stored as well, because they are what separates blocks later.
        lines << line;
    }
    for (HelpTopic& topic : help.topics_)
        while (!topic.lines.isEmpty() && topic.lines.constLast().isEmpty())
            topic.lines.removeLast();
    return help;
}

QStringList HelpFile::Candidates() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    // For a program in /opt/x/bin the second path is /opt/x/share/tamsel/ plus the file name.
    QStringList out{
        programFolder + '/' + FileName,
        QDir::cleanPath(programFolder + QStringLiteral("/../share/tamsel/") + FileName)};
#ifdef TAMSEL_SOURCE_DATA_DIR
    out << QStringLiteral(TAMSEL_SOURCE_DATA_DIR "/") + FileName;
#endif
    return out;
}

QString HelpFile::Find() {
    for (const QString& path : Candidates())
        if (QFileInfo(path).isFile())
            return path;
    return {};
}

// The pointer leads into topics_, so it lasts only as long as this object and its list stay
// unchanged. Null when the number is unknown.
const HelpTopic* HelpFile::Topic(int number) const {
    for (const HelpTopic& topic : topics_)
        if (topic.number == number)
            return &topic;
    return nullptr;
}

// Targets are listed as written, without checking that such a topic exists.
std::vector<HelpLink> HelpFile::Links() const {
    std::vector<HelpLink> out;
    for (const HelpTopic& topic : topics_)
        for (const QString& line : topic.lines)
            for (const QRegularExpressionMatch& m : LinkPattern().globalMatch(line))
                out.push_back({topic.number, m.captured(2).toInt(), m.captured(1)});
    return out;
}

QString HelpFile::Html(int number) const {
    const HelpTopic* topic = Topic(number);
    if (!topic)
        return {};
    QString html = QStringLiteral("<h2>") + topic->title.toHtmlEscaped() + QStringLiteral("</h2>");
    // The block whose closing tags are still owed; close() writes them and does nothing when no
    // block is open.
    enum class Block { None, Paragraph, List, Code } open = Block::None;
    auto close = [&] {
        if (open == Block::Paragraph)
            html += QStringLiteral("</p>");
        else if (open == Block::List)
            html += QStringLiteral("</li></ul>");
        else if (open == Block::Code)
            html += QStringLiteral("</pre>");
        open = Block::None;
    };
    for (const QString& line : topic->lines) {
        if (line.isEmpty()) {
            close();
        } else if (IsCode(line)) {
            // Neighbouring code lines share one pre element, with a line break between them but
            // none after the last.
            if (open != Block::Code) {
                close();
                html += QStringLiteral("<pre>");
                open = Block::Code;
            } else {
                html += '\n';
            }
            // Only the four marker blanks go, deeper indentation stays. Links and bold marks are
            // not interpreted in code.
            html += line.mid(4).toHtmlEscaped();
        } else if (line.startsWith(QStringLiteral("## "))) {
            close();
            html += QStringLiteral("<h3>") + InlineHtml(line.mid(3)) + QStringLiteral("</h3>");
        } else if (line.startsWith(QStringLiteral("- "))) {
            // Items in a row share one list; the previous item is closed only when the next one or
            // another block arrives.
            if (open == Block::List) {
                html += QStringLiteral("</li><li>");
            } else {
                close();
                html += QStringLiteral("<ul><li>");
                open = Block::List;
            }
            html += InlineHtml(line.mid(2));
        } else {
            close();
            html += QStringLiteral("<p>") + InlineHtml(line);
            open = Block::Paragraph;
        }
    }
    // Parse removes trailing empty lines, so the last block is usually still open here.
    close();
    return html;
}

QString HelpFile::PlainText(int number) const {
    const HelpTopic* topic = Topic(number);
    if (!topic)
        return {};
    // The title comes first, which lets Search find words that stand only there.
    QStringList out{topic->title};
    for (const QString& line : topic->lines) {
        QString text = line;
        if (text.startsWith(QStringLiteral("## ")) || text.startsWith(QStringLiteral("- ")))
            text = text.mid(text.indexOf(' ') + 1);
        out << InlinePlain(text.trimmed());
    }
    return out.join('\n');
}

// Words match as parts of longer ones, so "ran" finds "Range". A blank query finds nothing.
std::vector<int> HelpFile::Search(const QString& query) const {
    const QStringList words = query.simplified().split(' ', Qt::SkipEmptyParts);
    std::vector<int> inTitle;
    std::vector<int> inText;
    if (words.isEmpty())
        return {};
    for (const HelpTopic& topic : topics_) {
        const QString text = PlainText(topic.number);
        bool all = true;
        bool title = false;
        for (const QString& word : words) {
            // Every word must occur, but one in the title is enough to rank the topic first:
            // "range print" puts a topic titled "Range" with "print" in its text among the title
            // hits.
            all = all && text.contains(word, Qt::CaseInsensitive);
            title = title || topic.title.contains(word, Qt::CaseInsensitive);
        }
        if (all)
            (title ? inTitle : inText).push_back(topic.number);
    }
    inTitle.insert(inTitle.end(), inText.begin(), inText.end());
    return inTitle;
}
