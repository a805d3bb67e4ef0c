// The peer of the start-up figure: the least a Qt Widgets program does
// before its first paint, an application object and one window: empty, or
// with a line of text (--label), which is when fonts are first loaded.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const bool label = QApplication::arguments().contains(QStringLiteral("--label"));
    QWidget empty;
    QLabel text(QStringLiteral("Hello"));
    QWidget &window = label ? static_cast<QWidget &>(text) : empty;
    window.resize(640, 480);
    window.show();
    return application.exec();
}
