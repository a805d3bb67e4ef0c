/*
 * Asks the user for threshold files and shows a file's values before they are written. The preview
 * dialog builds all its content in its constructor and compares the file with the fields as they
 * were passed in, so it does not follow later changes. QtThresholdFileDialogs runs it and the
 * platform's file dialogs modally, and saving and opening share one remembered folder.
 */
#include "ThresholdFileDialogs.h"

#include "device/protocol/CalromCells.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

namespace mirovex {

namespace {

const QString kFilter = QStringLiteral("Threshold files (*.json);;All files (*)");

QTableWidgetItem *cell(const QString &text, bool bold)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    // Enabled without the selectable or editable flag: the text is drawn normally instead of
    // greyed, but the item cannot be picked or changed.
    item->setFlags(Qt::ItemIsEnabled);
    QFont font = item->font();
    font.setBold(bold);
    item->setFont(font);
    return item;
}

} // namespace

ThresholdPreviewDialog::ThresholdPreviewDialog(QWidget *parent, const ThresholdPreview &preview) : QDialog(parent)
{
    setObjectName(QStringLiteral("ThresholdPreview"));
    setAccessibleDescription(QStringLiteral("ThresholdPreview"));
    setWindowTitle(QStringLiteral("Write Thresholds from File"));
    // CustomizeWindowHint drops the default title bar buttons, so the title and the close button
    // have to be asked for again.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    const ThresholdSet &file = preview.file;
    QStringList about{
        QStringLiteral("File: %1").arg(QFileInfo(preview.fileName).fileName()),
        QStringLiteral("Saved from address %1 (%2, port %3) on %4")
            .arg(file.address)
            .arg(file.link)
            .arg(file.port)
            .arg(file.time.toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"))),
    };
    auto *caption = new QLabel(about.join(QLatin1Char('\n')), this);
    caption->setObjectName(QStringLiteral("PreviewCaption"));
    caption->setAccessibleName(caption->text());
    // Another counter's calibration written by mistake is the costly error
    // here: it stands out above the table.
    QLabel *otherCounter = nullptr;
    if (file.address != preview.selectedAddress) {
        otherCounter = new QLabel(QStringLiteral("This file is from address %1, not from address %2.")
                                      .arg(file.address)
                                      .arg(preview.selectedAddress),
                                  this);
        otherCounter->setObjectName(QStringLiteral("PreviewOtherCounter"));
        otherCounter->setAccessibleName(otherCounter->text());
        QFont bold = otherCounter->font();
        bold.setBold(true);
        otherCounter->setFont(bold);
    }

    m_table = new QTableWidget(16, 3, this);
    m_table->setObjectName(QStringLiteral("PreviewTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Size"), QStringLiteral("Shown now"), QStringLiteral("File")});
    m_table->verticalHeader()->hide();
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    // Positions count from 1 while rows and `shown` count from 0: position 16 uses shown[15] and
    // row 15.
    for (int n = 1; n <= 16; ++n) {
        const QString shown = preview.shown[static_cast<std::size_t>(n - 1)];
        const QString fromFile = QString::number(file.value(n));
        // The comparison is between texts, so an empty field, or "050" against 50, counts as
        // different and makes both cells bold.
        const bool differs = shown != fromFile;
        m_table->setItem(n - 1, 0, cell(QString::number(threshSize(n)), false));
        m_table->setItem(n - 1, 1, cell(shown, differs));
        m_table->setItem(n - 1, 2, cell(fromFile, differs));
    }
    m_table->resizeColumnsToContents();
    m_table->resizeRowsToContents();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Adds up the header, the frame at top and bottom and the sixteen rows, so that the whole
    // table fits without scrolling. With a header of 25, a frame of 1 and rows of 30 this gives 25
    // + 2 + 480 = 507. The rows must have been resized before this, or the sum would use their old
    // heights.
    int height = m_table->horizontalHeader()->height() + 2 * m_table->frameWidth();
    for (int row = 0; row < 16; ++row)
        height += m_table->rowHeight(row);
    m_table->setMinimumHeight(height);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *go = buttons->addButton(QStringLiteral("Continue"), QDialogButtonBox::AcceptRole);
    go->setObjectName(QStringLiteral("Continue"));
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("Cancel"));
    // With Cancel as the default button, pressing Enter out of habit does not go on towards a
    // write.
    cancel->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    // otherCounter is null when the addresses match, and the layout then has no gap for it.
    if (otherCounter)
        layout->addWidget(otherCounter);
    layout->addWidget(m_table);
    layout->addWidget(buttons);
    // Holds the dialog at its size hint, so the user cannot shrink it and cut off rows that have
    // no scroll bar.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString QtThresholdFileDialogs::saveFileName(const QString &suggested)
{
    // The first save starts in the documents folder, later ones in the folder of the last file
    // chosen for saving or opening.
    const QString start =
        QDir(m_folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : m_folder)
            .filePath(suggested);
    QString path = QFileDialog::getSaveFileName(m_parent, QStringLiteral("Save Thresholds"), start, kFilter);
    // Cancelling gives an empty path, which must not replace the remembered folder.
    if (!path.isEmpty())
        m_folder = QFileInfo(path).absolutePath();
    return path;
}

QString QtThresholdFileDialogs::openFileName()
{
    // m_folder is passed as it is: until a file has been chosen it is empty, and the start folder
    // is left to Qt instead of being set to the documents folder.
    QString path =
        QFileDialog::getOpenFileName(m_parent, QStringLiteral("Write Thresholds from File"), m_folder, kFilter);
    if (!path.isEmpty())
        m_folder = QFileInfo(path).absolutePath();
    return path;
}

bool QtThresholdFileDialogs::acceptPreview(const ThresholdPreview &preview)
{
    ThresholdPreviewDialog dialog(m_parent, preview);
    // exec blocks until the dialog ends. Closing it with Escape or the title bar gives Rejected,
    // so only "Continue" returns true.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace mirovex
