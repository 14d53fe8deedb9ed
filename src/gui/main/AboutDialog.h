#pragma once

#include <QDialog>
#include <QPixmap>

class QFrame;
class QLabel;
class QPushButton;

// The about box of the help menu: the logo, the program's name and the maker's
// credit line.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent);

    // The 166 x 54 logo on a transparent ground, drawn for the given pixel density.
    static QPixmap logo(qreal devicePixelRatio = 1.0);

private:
    QLabel* m_imgLogo;
    QLabel* m_lblTitle;
    QFrame* m_bvlBottom;
    QLabel* m_lblCredit;
    QPushButton* m_btnClose;
};
