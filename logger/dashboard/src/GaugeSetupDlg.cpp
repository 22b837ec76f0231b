/*
 * Builds the gauge setup dialog on top of a GaugeSetupModel. Three style cells and a scroll bar
 * pick the style, combo boxes pick the shown channel and a polar gauge's horizontal channel, and a
 * group box holds the mark, redline and light settings. Each user action goes to the model first,
 * then RefreshList, Refresh and RefreshMarks reload the widgets from it. m_filling is set while
 * widgets are filled so the scroll bar's valueChanged, raised by Refresh, does not feed back into
 * the model. The typed texts reach the model only in accept.
 */
#include "dashboard/GaugeSetupDlg.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QStyleOptionFrame>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "dashboard/Skin.h"
#include "platform/Cp1252Qt.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "tracecolorswidgets/TraceColorsDlg.h"
#include "widgetlayout/WidgetLayout.h"

namespace tq::dash {

namespace {

// The picture of a style cell: a small drawing of the gauge kind.
QIcon StylePicture(int kind, bool current) {
    // Each kind gets a small drawing on a 64 by 48 dark pixmap; an unknown kind gets a yellow
    // disc. The current kind is framed in red.
    QPixmap pm(64, 48);
    pm.fill(QColor(40, 40, 48));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    switch (kind) {
    case kGaugeDial:
        p.drawArc(14, 6, 36, 36, -45 * 16, 270 * 16);
        p.setPen(QPen(Qt::red, 2));
        p.drawLine(32, 24, 44, 14);
        break;
    case kGaugeVertBar:
        p.drawRect(26, 6, 12, 36);
        p.fillRect(28, 22, 9, 19, Qt::green);
        break;
    case kGaugeHorzBar:
        p.drawRect(8, 18, 48, 12);
        p.fillRect(10, 20, 26, 9, Qt::green);
        break;
    case kGaugeDigital:
        p.setFont(QFont(QStringLiteral("Monospace"), 14, QFont::Bold));
        p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("88.8"));
        break;
    case kGaugePolar:
        p.drawEllipse(12, 4, 40, 40);
        p.drawLine(32, 4, 32, 44);
        p.drawLine(12, 24, 52, 24);
        p.setBrush(Qt::red);
        p.drawEllipse(38, 12, 6, 6);
        break;
    case kGaugeMultiBar:
        for (int i = 0; i < 4; ++i) {
            p.drawRect(10 + i * 12, 6, 8, 36);
            p.fillRect(12 + i * 12, 42 - (10 + 6 * i), 5, 10 + 6 * i - 1, Qt::green);
        }
        break;
    default:
        p.setBrush(QColor(255, 200, 0));
        p.drawEllipse(20, 12, 24, 24);
        break;
    }
    if (current) {
        p.setPen(QPen(Qt::red, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(1, 1, 62, 46);
    }
    return QIcon(pm);
}

// Wide enough to show the widest of `texts` whole, with room for the caret
// behind it: a narrower edit scrolls and hides the first digits.
void FitToTexts(QLineEdit* e, const std::vector<std::string>& texts) {
    const QFontMetrics fm(e->font());
    // "0000" sets the smallest width, even when every text is shorter.
    int widest = fm.horizontalAdvance(QStringLiteral("0000"));
    for (const std::string& t : texts) widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(t)));
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e);
    const QMargins m = e->textMargins();
    // The edit keeps 2 pixels inside its frame on either side.
    const QSize contents(widest + 2 * 2 + fm.averageCharWidth() + m.left() + m.right(), fm.height());
    e->setFixedWidth(e->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, contents, e).width());
}

// The list that drops down is as wide as its widest item (tick and name
// whole), however narrow the box is: chain channels have long names.
void FitPopupToItems(QComboBox* list) {
    QAbstractItemView* view = list->view();
    // The item view's own delegate measures the tick and the name as it draws
    // them (a combo box's menu-like items are measured at the box's width).
    if (!qobject_cast<QStyledItemDelegate*>(list->itemDelegate())) list->setItemDelegate(new QStyledItemDelegate(list));
    int widest = 0;
    for (int i = 0; i < list->count(); ++i)
        widest = std::max(widest, view->sizeHintForIndex(list->model()->index(i, 0)).width());
    const int frame = 2 * view->frameWidth();
    // The minimum width adds both frame sides and a scroll bar's width, so a vertical scroll bar
    // does not cover the names.
    view->setMinimumWidth(widest + frame + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view));
}

QLabel* Label(const char* text, int id, QWidget* parent) {
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    SetControlId(l, id);
    return l;
}

} // namespace

CGaugeSetupDlg::CGaugeSetupDlg(GaugeChannelSource* doc, CGaugeSet* set, bool edit, QWidget* parent)
    : QDialog(parent), m_model(doc, set, edit, CurrentSkin().skin.needle) {
    setWindowTitle(QStringLiteral("Gauge setup"));
    setObjectName(QStringLiteral("GaugeSetupDlg"));
    auto* top = new QVBoxLayout(this);

    auto* styles = new QHBoxLayout;
    // Cell c has control id 1252 + c and picks the style at ScrollPos() + c.
    for (int c = 0; c < 3; ++c) {
        m_cells[size_t(c)] = new QToolButton(this);
        m_cells[size_t(c)]->setIconSize(QSize(64, 48));
        SetControlId(m_cells[size_t(c)], 1252 + c);
        connect(m_cells[size_t(c)], &QToolButton::clicked, this, [this, c] { ClickStyleCell(c); });
        styles->addWidget(m_cells[size_t(c)]);
    }
    top->addLayout(styles);
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    SetControlId(m_scroll, 1359);
    m_scroll->setRange(0, GaugeSetupModel::kMaxScroll);
    // One page step moves the cells by one style.
    m_scroll->setPageStep(1);
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int v) {
        // Ignores the values Refresh sets while m_filling is true.
        if (m_filling) return;
        m_model.Scroll(v);
        Refresh();
    });
    top->addWidget(m_scroll);

    auto* grid = new QGridLayout;
    m_caption = Label("Showing Channel:", 1358, this);
    m_channels = new QComboBox(this);
    SetControlId(m_channels, 1255);
    m_channels->setModel(new QStandardItemModel(m_channels));
    // activated is raised only by a user choice, not by setCurrentIndex in RefreshList.
    connect(m_channels, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { ChooseChannel(i); });
    grid->addWidget(m_caption, 0, 0);
    grid->addWidget(m_channels, 0, 1);
    m_secondCaption = Label("Horizontal Channel:", 1360, this);
    m_second = new QComboBox(this);
    SetControlId(m_second, 1208);
    connect(m_second, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
        m_model.SelectSecond(i);
        RefreshMarks();
    });
    grid->addWidget(m_secondCaption, 1, 0);
    grid->addWidget(m_second, 1, 1);
    top->addLayout(grid);

    auto* marks = new QGroupBox(QStringLiteral("Marks and Redline area"), this);
    auto* mg = new QGridLayout(marks);
    const char* markTexts[3] = {"No Mark", "Mark at", "Redline from"};
    auto* markGroup = new QButtonGroup(this);
    for (int t = 0; t < 3; ++t) {
        m_markRadio[size_t(t)] = new QRadioButton(QString::fromLatin1(markTexts[t]), marks);
        SetControlId(m_markRadio[size_t(t)], 1037 + t);
        markGroup->addButton(m_markRadio[size_t(t)], t);
        mg->addWidget(m_markRadio[size_t(t)], t, 0);
        connect(m_markRadio[size_t(t)], &QRadioButton::clicked, this, [this, t] { OnMarkType(t); });
    }
    auto numericEdit = [this, marks](int id) {
        auto* e = new QLineEdit(marks);
        SetControlId(e, id);
        // textEdited is raised only by typing, so the setText here does not call back. The caret
        // is put at the end of the filtered text.
        connect(e, &QLineEdit::textEdited, this, [e](const QString& text) {
            const std::string kept = GaugeSetupModel::FilterNumeric(text.toStdString());
            if (kept != text.toStdString()) {
                e->setText(QString::fromStdString(kept));
                e->end(false);
            }
        });
        return e;
    };
    // Two rows alike: name, from, unit, "to", to, unit (the second for a polar
    // gauge's horizontal channel and a light's threshold).
    auto row = [&](int r, QLabel** name, int nameId, QLineEdit** from, int fromId, QLabel** unit, int unitId,
                   QLabel** to, int toId, QLineEdit** end, int endId, QLabel** endUnit, int endUnitId) {
        *name = Label("", nameId, marks);
        *from = numericEdit(fromId);
        *unit = Label("", unitId, marks);
        *to = Label("to", toId, marks);
        *end = numericEdit(endId);
        *endUnit = Label("", endUnitId, marks);
        // The six widgets of a row fill columns 0 to 5 of grid row r.
        int column = 0;
        for (QWidget* w : std::initializer_list<QWidget*>{*name, *from, *unit, *to, *end, *endUnit})
            mg->addWidget(w, r, column++);
    };
    // Row 3 holds the shown channel's mark and redline. Row 4 holds the horizontal channel's, and
    // its first edit also serves as a light's threshold.
    row(3, &m_name1, 1369, &m_markEdit, 1041, &m_unit1, 1256, &m_to, 1258, &m_redlineEdit, 1042, &m_unit2, 1257);
    row(4, &m_name2, 1370, &m_secondMarkEdit, 1043, &m_unit3, 1259, &m_to2, 1261, &m_secondRedlineEdit, 1044,
        &m_unit4, 1260);
    const char* ruleTexts[2] = {"On when higher than", "On when lower than"};
    auto* ruleGroup = new QButtonGroup(this);
    for (int r = 0; r < 2; ++r) {
        m_ruleRadio[size_t(r)] = new QRadioButton(QString::fromLatin1(ruleTexts[r]), marks);
        SetControlId(m_ruleRadio[size_t(r)], 1372 + r);
        ruleGroup->addButton(m_ruleRadio[size_t(r)], r);
        // The rule radios sit in rows 0 and 1, spanning columns 1 to 4 beside the mark radios in
        // column 0; RefreshMarks shows one set or the other.
        mg->addWidget(m_ruleRadio[size_t(r)], r, 1, 1, 4);
        connect(m_ruleRadio[size_t(r)], &QRadioButton::clicked, this, [this, r] {
            // The model gets 1 for "higher than" and 2 for "lower than".
            m_model.SetLightRule(r + 1);
            RefreshMarks();
        });
    }
    m_blink = new QCheckBox(QStringLiteral("Blink when on"), marks);
    SetControlId(m_blink, 1374);
    mg->addWidget(m_blink, 5, 0, 1, 2);
    m_colour = new QPushButton(QStringLiteral("Light Color"), marks);
    SetControlId(m_colour, 1212);
    mg->addWidget(m_colour, 5, 2, 1, 3);
    connect(m_colour, &QPushButton::clicked, this, [this] {
        // The colour dialog starts from the current light colour, and the picked colour is stored
        // only when the dialog is accepted.
        CTraceColorsDlg dlg(m_model.Working().lightColour, ToCp1252(m_colour->text()), this);
        if (dlg.exec() == QDialog::Accepted) m_model.SetLightColour(dlg.PickWheelColor());
    });
    top->addWidget(marks);

    m_barFromZero = new QCheckBox(QStringLiteral("Bar from Zero"), this);
    SetControlId(m_barFromZero, 1361);
    connect(m_barFromZero, &QCheckBox::clicked, this, [this] { m_model.ToggleBarFromZero(); });
    top->addWidget(m_barFromZero);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    // The model-independent ids 1 and 2 mark OK and Cancel.
    SetControlId(m_ok, 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &CGaugeSetupDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CGaugeSetupDlg::reject);
    top->addWidget(buttons);

    // Fills the widgets once from the model in the same order the handlers use.
    RefreshList();
    Refresh();
    RefreshMarks();
}

void CGaugeSetupDlg::ClickStyleCell(int cell) {
    const int style = m_model.ScrollPos() + cell;
    // Cells past the last style do nothing.
    if (style >= GaugeSetupModel::kStyles) return;
    // A non-zero message from ChooseStyle is shown, and the widgets are refreshed either way.
    if (const int message = m_model.ChooseStyle(style)) ShowMessage(message);
    RefreshList();
    Refresh();
    RefreshMarks();
}

void CGaugeSetupDlg::ChooseChannel(int index) {
    m_model.SelectItem(index);
    RefreshList();
    Refresh();
    RefreshMarks();
}

void CGaugeSetupDlg::OnMarkType(int type) {
    m_model.SetMarkType(type);
    RefreshMarks();
}

void CGaugeSetupDlg::RefreshList() {
    m_filling = true;
    // Clearing the model also drops the current index, which is set again after the rows are
    // rebuilt.
    auto* model = static_cast<QStandardItemModel*>(m_channels->model());
    model->clear();
    for (const SetupChannelItem& it : m_model.Items()) {
        auto* item = new QStandardItem(FromCp1252(it.name));
        // The tick is shown through the check-state data while the item stays non-checkable, so
        // the user cannot toggle it.
        item->setCheckable(false);
        item->setData(it.checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        // A channel of another unit cannot join the group: it is greyed.
        item->setFlags(it.unavailable ? Qt::NoItemFlags : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        model->appendRow(item);
    }
    m_channels->setCurrentIndex(m_model.Current());
    m_second->clear();
    for (const SetupChannelItem& it : m_model.SecondItems()) m_second->addItem(FromCp1252(it.name));
    m_second->setCurrentIndex(m_model.SecondCurrent());
    // Popup widths are fitted only after both lists are filled.
    for (QComboBox* list : {m_channels, m_second}) FitPopupToItems(list);
    m_filling = false;
}

void CGaugeSetupDlg::Refresh() {
    m_filling = true;
    // setValue raises valueChanged, which the m_filling guard ignores.
    m_scroll->setValue(m_model.ScrollPos());
    for (int c = 0; c < 3; ++c) {
        const int style = m_model.ScrollPos() + c;
        const int kind = GaugeSetupModel::KindOfStyle(style);
        m_cells[size_t(c)]->setIcon(StylePicture(kind, kind == m_model.Kind()));
    }
    const bool polar = m_model.Kind() == kGaugePolar;
    // A polar gauge takes its first caption from the string table.
    m_caption->setText(polar ? QString::fromStdString(LoadString(kStrYChannel)) : QStringLiteral("Showing Channel:"));
    m_secondCaption->setVisible(polar);
    m_second->setVisible(polar);
    m_ok->setEnabled(m_model.OkEnabled());
    m_barFromZero->setVisible(m_model.BarFromZeroOffered());
    m_barFromZero->setChecked(m_model.BarFromZero());
    m_filling = false;
}

void CGaugeSetupDlg::RefreshMarks() {
    const bool light = m_model.Kind() == kGaugeLight;
    const int type = m_model.MarkType();
    const QString unit = FromCp1252(m_model.Unit());
    for (QRadioButton* r : m_markRadio) r->setVisible(!light);
    for (QRadioButton* r : m_ruleRadio) r->setVisible(light && !m_model.LightOnBitChannel());
    m_blink->setVisible(light);
    m_colour->setVisible(light);
    // A light hides the mark and redline fields and reuses row 4's name, edit and unit as its
    // threshold, shown only when the light is not on a bit channel.
    if (light) {
        const bool threshold = !m_model.LightOnBitChannel();
        for (QWidget* w : {static_cast<QWidget*>(m_name1), static_cast<QWidget*>(m_markEdit),
                           static_cast<QWidget*>(m_unit1), static_cast<QWidget*>(m_to),
                           static_cast<QWidget*>(m_redlineEdit), static_cast<QWidget*>(m_unit2),
                           static_cast<QWidget*>(m_to2), static_cast<QWidget*>(m_secondRedlineEdit),
                           static_cast<QWidget*>(m_unit4)})
            w->hide();
        m_name2->setVisible(threshold);
        m_secondMarkEdit->setVisible(threshold);
        m_unit3->setVisible(threshold);
        // The threshold row is labelled with the current channel's name, or left empty when there
        // are no items.
        m_name2->setText(FromCp1252(m_model.Items().empty() ? std::string()
                                                            : m_model.Items()[size_t(m_model.Current())].name));
        m_secondMarkEdit->setText(QString::fromStdString(m_model.ThresholdText()));
        FitToTexts(m_secondMarkEdit, m_model.RangeEndTexts(false));
        m_unit3->setText(unit);
        // kMarkRedline checks the second rule radio; any other mark type checks the first.
        if (threshold) m_ruleRadio[size_t(type == kMarkRedline ? 1 : 0)]->setChecked(true);
        m_blink->setChecked(m_model.Blink());
        return;
    }
    // A radio is checked only for mark types 0 to 2.
    if (type >= 0 && type < 3) m_markRadio[size_t(type)]->setChecked(true);
    const bool marked = type == kMarkAt || type == kMarkRedline;
    m_markEdit->setVisible(marked);
    m_unit1->setVisible(marked);
    m_markEdit->setText(marked ? QString::fromStdString(m_model.MarkText()) : QString());
    m_unit1->setText(unit);
    const bool redline = type == kMarkRedline;
    m_to->setVisible(redline);
    m_redlineEdit->setVisible(redline);
    m_unit2->setVisible(redline);
    m_redlineEdit->setText(redline ? QString::fromStdString(m_model.RedlineText()) : QString());
    m_unit2->setText(unit);
    // The second row appears only for a polar redline when a horizontal channel exists.
    const bool polarRedline = redline && m_model.Kind() == kGaugePolar && !m_model.SecondItems().empty();
    m_name1->setVisible(polarRedline);
    if (polarRedline && !m_model.Items().empty())
        m_name1->setText(FromCp1252(m_model.Items()[size_t(m_model.Current())].name));
    for (QWidget* w : {static_cast<QWidget*>(m_name2), static_cast<QWidget*>(m_secondMarkEdit),
                       static_cast<QWidget*>(m_unit3), static_cast<QWidget*>(m_to2),
                       static_cast<QWidget*>(m_secondRedlineEdit), static_cast<QWidget*>(m_unit4)})
        w->setVisible(polarRedline);
    const std::vector<std::string> ends = m_model.RangeEndTexts(false);
    // Both edits get the width of the widest range-end text of the shown channel.
    for (QLineEdit* e : {m_markEdit, m_redlineEdit})
        FitToTexts(e, ends);
    if (polarRedline) {
        const std::vector<std::string> secondEnds = m_model.RangeEndTexts(true);
        for (QLineEdit* e : {m_secondMarkEdit, m_secondRedlineEdit}) FitToTexts(e, secondEnds);
        m_name2->setText(FromCp1252(m_model.SecondName()));
        m_secondMarkEdit->setText(QString::fromStdString(m_model.SecondMarkText()));
        m_secondRedlineEdit->setText(QString::fromStdString(m_model.SecondRedlineText()));
        m_unit3->setText(FromCp1252(m_model.SecondUnit()));
        m_unit4->setText(FromCp1252(m_model.SecondUnit()));
    }
}

void CGaugeSetupDlg::accept() {
    GaugeSetupModel::Entries e;
    // All four edits are read whether visible or not.
    e.mark = m_markEdit->text().toStdString();
    e.redline = m_redlineEdit->text().toStdString();
    e.secondMark = m_secondMarkEdit->text().toStdString();
    e.secondRedline = m_secondRedlineEdit->text().toStdString();
    // The threshold comes from m_secondMarkEdit, because a light shows its threshold in that edit.
    e.threshold = m_secondMarkEdit->text().toStdString();
    e.blink = m_blink->isChecked();
    int message = 0;
    // Done closes the dialog. Message shows a stop box and keeps it open. Refused keeps it open
    // without a message.
    switch (m_model.Accept(e, &message)) {
    case GaugeSetupModel::OkResult::Done: QDialog::accept(); return;
    case GaugeSetupModel::OkResult::Message:
        ShowMessage(LoadString(message), MsgButtons::Ok, MsgIcon::Stop, LoadString(kStrErrorTitle));
        return;
    case GaugeSetupModel::OkResult::Refused: return;
    }
}

} // namespace tq::dash
