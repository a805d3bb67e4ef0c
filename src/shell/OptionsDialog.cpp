#include "OptionsDialog.h"

#include "AppServices.h"
#include "Conversions.h"
#include "MainWindow.h"
#include "MessageService.h"
#include "PBEdit.h"
#include "SharedState.h"
#include "StartupController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace mirovex {

namespace {

void nameWidget(QWidget *w, const QString &objectName, const QString &accessibleName)
{
    w->setObjectName(objectName);
    w->setAccessibleDescription(objectName);
    w->setAccessibleName(accessibleName);
}

QLabel *caption(QWidget *parent, const QString &text, int x, int y, int w)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 18);
    return l;
}

constexpr int kMaxDelay = 100;

} // namespace

frmOptions::frmOptions(frmMain &window, AppServices &services)
    : QDialog(&window), m_window(window), m_services(services)
{
    setObjectName(QStringLiteral("frmOptions"));
    setAccessibleDescription(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(220, 232);

    caption(this, QStringLiteral("Com Port"), 16, 10, 188);
    m_com1 = new QComboBox(this);
    nameWidget(m_com1, QStringLiteral("COM1"), QStringLiteral("Com Port"));
    for (int port = 1; port <= 10; ++port)
        m_com1->addItem(QStringLiteral("COM %1").arg(port));
    m_com1->setGeometry(16, 30, 188, 24);

    m_checkBox1 = new QCheckBox(QStringLiteral("Save communications port"), this);
    nameWidget(m_checkBox1, QStringLiteral("CheckBox1"), QStringLiteral("Save communications port"));
    m_checkBox1->setGeometry(16, 62, 188, 22);

    caption(this, QStringLiteral("Communication Delay"), 16, 94, 188);
    m_delay1 = new TPBNumEdit(this);
    nameWidget(m_delay1, QStringLiteral("Delay1"), QStringLiteral("Communication Delay"));
    m_delay1->setGeometry(16, 114, 80, 24);
    m_delay1->setMaxLength(3);
    m_delay1->setMaxValue(kMaxDelay);
    m_delay1->setDecimals(-1);
    m_delay1->setAlignment(Qt::AlignCenter);
    caption(this, QStringLiteral("(Default: 50 ms)"), 16, 142, 188);

    m_button1 = new QPushButton(QStringLiteral("&Cancel"), this);
    nameWidget(m_button1, QStringLiteral("Button1"), QStringLiteral("Cancel"));
    m_button1->setGeometry(16, 190, 88, 28);
    m_button1->setAutoDefault(false);
    m_button2 = new QPushButton(QStringLiteral("&OK"), this);
    nameWidget(m_button2, QStringLiteral("Button2"), QStringLiteral("OK"));
    m_button2->setGeometry(116, 190, 88, 28);
    m_button2->setDefault(true);

    connect(m_button1, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_button2, &QPushButton::clicked, this, &frmOptions::Button2Click);

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FormCreate();
}

void frmOptions::FormCreate()
{
    const SharedState &s = m_services.state;
    const int port = m_window.startup().loadComPortSetting();
    // A saved port outside 1-10 leaves the list without a selection.
    m_com1->setCurrentIndex(port >= 1 && port <= 10 ? port - 1 : -1);
    m_checkBox1->setChecked(s.SaveComPort);
    m_delay1->setText(QString::number(s.CommDelay));
}

void frmOptions::Button2Click()
{
    const QString delayText = m_delay1->text();
    const std::optional<int> delay = strictInt(delayText);
    if (!delay || *delay < 0 || *delay > kMaxDelay) {
        // Nothing is stored or opened; the user corrects the value or cancels.
        m_services.messages.error(QStringLiteral("This is an invalid value. Please try again!!!"));
        m_delay1->setFocus();
        return;
    }
    m_window.startup().applyOptions(m_com1->currentIndex(), m_checkBox1->isChecked(), delayText, *delay);
    accept();
}

} // namespace mirovex
