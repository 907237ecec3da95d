#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The help file "Tamsel400.hlp": numbered topics in a plain text format of our own, UTF-8.
//
//   ; a comment line
//   @@ 5 Range                   a topic begins: its number and title
//   ## Subheading
//   - a list item
//       four blanks: a line kept as it stands (examples)
//   **bold** and [a link|13] to topic 13 within any text line
//   (a blank line ends a paragraph)

struct HelpTopic {
    int number = 0;
    QString title;
    QStringList lines; // the topic's text lines as written
};

struct HelpLink {
    int from = 0;
    int to = 0;
    QString text;
};

class HelpFile {
public:
    inline static const QString FileName = QStringLiteral("Tamsel400.hlp");

    // Reads a help file. nullopt with error when it cannot be read.
    static std::optional<HelpFile> Load(const QString& path, QString* error = nullptr);
    // problems lists what is malformed: text before the first topic, a bad or repeated number.
    static HelpFile Parse(const QString& text, QStringList* problems = nullptr);

    // Where the help file is looked for, in order: beside the program, in the installed share
    // folder, in the source tree's data folder. The first that exists is used.
    static QStringList Candidates();
    // The first candidate that exists; empty when none does.
    static QString Find();

    const std::vector<HelpTopic>& Topics() const { return topics_; }
    const HelpTopic* Topic(int number) const;
    // Every link of every topic.
    std::vector<HelpLink> Links() const;

    // The topic as HTML for the help window; links are "topic:N".
    QString Html(int number) const;
    // The topic's words without markup.
    QString PlainText(int number) const;
    // Topics holding every word of query, letter case ignored; those with a word in their title
    // first, then in file order.
    std::vector<int> Search(const QString& query) const;

private:
    std::vector<HelpTopic> topics_;
};
