// The roff every generated manual page is written with: text that roff
// would misread is escaped, and an option's value shows which words are
// typed and which stand for a value.
#include "device/records/RoffText.h"

#include <QTest>

using namespace mirovex;

// Checks the roff helpers by comparing their output with exact strings. Qt Test runs each private
// slot, and a slot with a twin ending in _data runs once per row of it, so escaping and option
// markup are table-driven. The last two slots carry their input inline: one for finding
// placeholders in a value, one for a whole tagged paragraph.
class TestRoffText : public QObject {
    Q_OBJECT

private slots:
    void roffText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("roff");
        QTest::newRow("hyphens in a word are minus signs") << "calrom-save"
                                                           << "calrom\\-save";
        QTest::newRow("an option's two hyphens are minus signs") << "--force"
                                                                 << "\\-\\-force";
        // At the start of a line roff takes a dot as a request, and .so would read in another
        // file. The zero-width \& in front makes the dot ordinary text.
        QTest::newRow("a leading dot is text, not a request") << ".so /etc/passwd"
                                                              << "\\&.so /etc/passwd";
        QTest::newRow("a leading quote is text, not a request") << "'br"
                                                                << "\\&'br";
        QTest::newRow("a dot inside the line stays") << "halves such as 2.5"
                                                     << "halves such as 2.5";
        // Left alone, \fB would switch to bold and vanish from the page; \e prints the backslash
        // itself.
        QTest::newRow("a backslash is printed, not an escape") << "C:\\fBdir"
                                                               << "C:\\efBdir";
        // Guards the order of escaping: were hyphens done first, the backslash added for them
        // would be escaped again, giving \e\e- here.
        QTest::newRow("a backslash before a hyphen is two characters") << "\\-"
                                                                       << "\\e\\-";
    }

    void roffText()
    {
        QFETCH(QString, text);
        QFETCH(QString, roff);
        // The qualifier is needed: inside this slot the plain name finds the member function,
        // which takes no arguments.
        QCOMPARE(mirovex::roffText(text), roff);
    }

    void optionValues_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("synopsis");
        QTest::newRow("a flag has no value") << "force"
                                             << ""
                                             << "\\fB\\-\\-force\\fR"
                                             << ".RB [ \\-\\-force ]\n";
        QTest::newRow("a value in capitals stands for one") << "log"
                                                            << "FILE"
                                                            << "\\fB\\-\\-log\\fR \\fIFILE\\fR"
                                                            << ".RB [ \\-\\-log\n.IR FILE ]\n";
        QTest::newRow("a value with signs in it is one placeholder") << "unit-map"
                                                                     << "U=A,..."
                                                                     << "\\fB\\-\\-unit\\-map\\fR \\fIU=A,...\\fR"
                                                                     << ".RB [ \\-\\-unit\\-map\n.IR U=A,... ]\n";
        // The bar separates the alternatives. In the synopsis .IR alternates italic and roman, so
        // scan lands in an italic slot and needs its own \fB to come out bold.
        QTest::newRow("a word of the alternatives is typed as it stands")
            << "addresses"
            << "LIST|scan"
            << "\\fB\\-\\-addresses\\fR \\fILIST\\fR|\\fBscan\\fR"
            << ".RB [ \\-\\-addresses\n.IR LIST | \\fBscan\\fR ]\n";
    }

    void optionValues()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, tag);
        QFETCH(QString, synopsis);
        // A failed QCOMPARE leaves the slot, so a wrong tag hides the synopsis result for that
        // row.
        QCOMPARE(roffOptionTag(name, value), tag);
        QCOMPARE(roffSynopsisGroup(name, value), synopsis);
    }

    void placeholdersOfAValue()
    {
        QCOMPARE(roffPlaceholders(QStringLiteral("HOST:PORT")), (QSet<QString>{"HOST", "PORT"}));
        // The lower-case words link and sim are typed literally, so they stay out of the set.
        QCOMPARE(roffPlaceholders(QStringLiteral("--link sim:FILE")), QSet<QString>{"FILE"});
    }

    // The body's sentences mark what the tag names, and nothing else.
    void taggedParagraphMarksOptionsAndTheGivenPlaceholders()
    {
        const QString roff =
            roffTaggedParagraph(QStringLiteral("\\fBx\\fR"),
                                {QStringLiteral("append to FILE, not to LOG; see --config")}, {QStringLiteral("FILE")});
        // The sentence gains its capital and full stop here. LOG stays plain despite its capitals,
        // because the set passed in holds just FILE.
        QCOMPARE(roff, QStringLiteral(".TP\n\\fBx\\fR\nAppend to \\fIFILE\\fR, not to LOG; see "
                                      "\\fB\\-\\-config\\fR.\n"));
    }
};

QTEST_GUILESS_MAIN(TestRoffText)
#include "test_roff_text.moc"
