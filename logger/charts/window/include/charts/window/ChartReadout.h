#pragma once
// Two presenters of one chart cell: the readout panel beside the view (the
// cell under the mouse: bin values, five statistics, every user chart's
// value) and the modal "Chart Info" dialog of a filled cell with its
// fuel-map correction calculator for mixture channels.

#include "charts/window/ChartGridLayout.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QFont>

#include <map>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tq {

class CChartDlg;
class CChartTable;

class CChartCellInfoWnd : public QAbstractScrollArea {
public:
    static constexpr int kControlId = 1307;

    CChartCellInfoWnd(CChartDlg* owner, QWidget* parent);

    void SetHovered(int column, int row);
    int HoveredColumn() const { return m_column; }
    int HoveredRow() const { return m_row; }
    // The lines as painted: text, colour, indent.
    struct Line {
        std::string text;
        uint32_t color;
        int indent;
    };
    std::vector<Line> HeaderLines() const;
    std::vector<Line> BodyLines() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void scrollContentsBy(int, int) override { viewport()->update(); }

private:
    CChartDlg* m_owner;
    QFont m_font;
    int m_column = 0, m_row = 0;
    QSize m_lastSize;
};

// Which way a bigger fuel-map number goes; one sense for every Chart Info
// dialog of the program, not stored.
int& FuelMapSense();

class CChartInfoDlg : public QDialog {
public:
    CChartInfoDlg(const CChartTable& table, int column, int row, QWidget* parent);

    const ChartInfoTexts& Texts() const { return m_texts; }
    QLabel* Label(int id) const;  // 1175, 1176, 1186, 1178-1182, 1187, 1184
    QLineEdit* TargetEdit() const { return m_target; }
    QPushButton* CalculateButton() const { return m_calculate; }
    QRadioButton* RicherButton() const { return m_richer; }
    QRadioButton* LeanerButton() const { return m_leaner; }
    // Reads the target edit ("%f"; not a number counts as 0) and shows the factor.
    void Calculate();
    void Calculate(double target);

private:
    ChartInfoTexts m_texts;
    std::string m_template = "Multiply equivalent fuel map entry by  %s";
    std::map<int, QLabel*> m_labels;
    QLineEdit* m_target = nullptr;
    QPushButton* m_calculate = nullptr;
    QRadioButton *m_richer = nullptr, *m_leaner = nullptr;
};

} // namespace tq
