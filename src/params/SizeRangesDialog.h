#pragma once

#include <QDialog>

#include <array>
#include <cstdint>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace mirovex {

class DeviceCheck;
class MessageService;
class SizeHandling;
class SizeRanges;
struct SharedState;
class TPBEdit;
class Tone;

// What the Size Ranges dialog uses of the program's services.
struct SizesDialogServices {
    SharedState &state;
    Tone &tone;
    MessageService &messages;
};

// An up-down spinner bound to an edit box: each click steps the box's number
// by one within [Min, Max] (no wrap) and writes it back into the box. The
// limits are kept exactly as set, even when Min exceeds Max; the spinner
// then has no position to step to and leaves the box alone.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget *parent = nullptr);

    int Min() const { return m_min; }
    int Max() const { return m_max; }
    int Position() const { return m_position; }
    void setMin(int value) { m_min = value; }
    void setMax(int value) { m_max = value; }
    void setAssociate(TPBEdit *box) { m_associate = box; }
    TPBEdit *Associate() const { return m_associate; }

    // What a click on the upper or lower arrow does.
    void stepUp() { step(+1); }
    void stepDown() { step(-1); }

signals:
    void clicked();

private:
    void step(int delta);

    QToolButton *m_up;
    QToolButton *m_down;
    TPBEdit *m_associate = nullptr;
    // The platform spinner's own defaults.
    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
};

// "Size Ranges": reads the nine size boundaries, applies a preset or typed
// sizes, and writes them to the counter.
class frmSizes : public QDialog {
    Q_OBJECT
public:
    frmSizes(QWidget *window, SizeRanges &ranges, SizeHandling &sizes, DeviceCheck &check,
             const SizesDialogServices &services);

    static constexpr std::array<std::int32_t, 9> HighEndSizes{2, 9, 10, 11, 13, 14, 15, 16, 17};
    static constexpr std::array<std::int32_t, 9> LowEndSizes{2, 3, 4, 5, 6, 7, 8, 9, 10};

    // --- widgets (rows are 1-based) ---
    QGroupBox *RadioGroup1() const { return m_radioGroup; }
    QRadioButton *RadioItem(int index) const { return m_items[static_cast<std::size_t>(index)]; }
    int ItemIndex() const;
    void setItemIndex(int index); // as a program setting, not a click
    TPBEdit *Read(int row) const { return m_read[static_cast<std::size_t>(row - 1)]; }
    TPBEdit *Set(int row) const { return m_set[static_cast<std::size_t>(row - 1)]; }
    TUpDown *UpDown(int row) const { return m_upDown[static_cast<std::size_t>(row - 1)]; }
    QPushButton *Button1() const { return m_button1; } // "&Read"
    QPushButton *Button2() const { return m_button2; } // "&Set"
    QPushButton *Button3() const { return m_button3; } // "&Close"

    // --- handlers and operations ---
    void RadioGroup1Click();
    void editclick();
    void SetUpDown();
    void UpDownClick(int row);
    void GetReadSizes();
    void Button2Click();
    void ThisAddressOnly();
    void DisplayReadSizes();
    void clearcurrthreshs();
    void FormClose();

    // Every way of closing (the Close button, Esc, the close box) comes through here.
    void done(int result) override;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();
    // An activation runs the same set-up as a radio click, but a Set text that
    // does not convert keeps the earlier limits silently: the error box's own
    // closing re-activates the dialog, and reporting again would never end.
    void setUpSetColumn(bool reportConversionErrors);
    void setUpDownLimits(bool reportConversionErrors);
    bool setValue(int row, bool report, int *value);

    SizeRanges &m_ranges;
    SizeHandling &m_sizes;
    DeviceCheck &m_check;
    SizesDialogServices m_services;
    QGroupBox *m_radioGroup = nullptr;
    QButtonGroup *m_radioButtons = nullptr;
    std::array<QRadioButton *, 3> m_items{};
    std::array<TPBEdit *, 9> m_read{};
    std::array<TPBEdit *, 9> m_set{};
    std::array<TUpDown *, 9> m_upDown{};
    QPushButton *m_button1 = nullptr;
    QPushButton *m_button2 = nullptr;
    QPushButton *m_button3 = nullptr;
};

} // namespace mirovex
