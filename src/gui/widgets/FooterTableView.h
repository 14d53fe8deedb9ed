#pragma once

#include <QTableView>

// A table view that can keep empty footer rows under its rows, as a spreadsheet
// keeps its summary rows: a strip as tall as the rows, with the column lines of
// the cells above, that stays at the bottom of the grid while the rows scroll.
class FooterTableView : public QTableView {
    Q_OBJECT
public:
    explicit FooterTableView(QWidget* parent = nullptr);

    void setFooterRowCount(int rows);
    int footerRowCount() const { return m_footerRows; }

protected:
    void updateGeometries() override;

private:
    void reserveFooter();

    QWidget* m_footer = nullptr;
    int m_footerRows = 0;
};
