/*
 * Builds the thermistor calculator's fixed-size form and keeps it in step with a ThermistorCalc.
 * The calculator owns the field texts (m_calc.fields) and the unit and wiring choices. The dialog
 * copies the texts in with ReadEdits before a calculation and back with WriteEdits after one that
 * may rewrite them. After each click, ShowUnits sets the radio pairs and unit labels from the
 * calculator's state. Create Table reads the fields and asks the calculator for the table, and it
 * closes the dialog only on success, keeping the points for Table().
 */
#include "inputtableswidgets/ThermistorCalcDlg.h"

#include "platform/Cp1252Qt.h"
#include "settings/Settings.h"
#include "widgetlayout/WidgetLayout.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace tq {

namespace {

// An id of -1 gives no control id, and a null text leaves the widget's text as it is.
template <class W>
W* Make(QWidget* parent, const QRect& r, int id, const char* text = nullptr) {
    auto* w = new W(parent);
    if (text) w->setText(QString::fromLatin1(text));
    w->setGeometry(r);
    if (id >= 0) SetControlId(w, id);
    return w;
}

QLabel* Text(QWidget* parent, const char* text, const QRect& r, int id = -1) { return Make<QLabel>(parent, r, id, text); }

void Group(QWidget* parent, const char* title, const QRect& r) {
    auto* g = new QGroupBox(QString::fromLatin1(title), parent);
    g->setGeometry(r);
    // Puts the box beneath its siblings so it never covers the controls drawn inside it.
    g->lower();
}

} // namespace

// Delegates to the other constructor with the stored preference.
CThermistorCalcDlg::CThermistorCalcDlg(QWidget* parent)
    : CThermistorCalcDlg(ReadSettingInt("PreferenceCalc", 0) != 0, parent) {}

CThermistorCalcDlg::CThermistorCalcDlg(bool fahrenheit, QWidget* parent) : QDialog(parent), m_calc(fahrenheit) {
    setWindowTitle(QStringLiteral("Thermistorcalc"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    // The size is fixed, so the geometries below are final and no resize handling is needed.
    setFixedSize(400, 468);

    Group(this, "Temperatures in ", QRect(10, 6, 185, 52));
    m_fahrenheit = Make<QRadioButton>(this, QRect(20, 26, 95, 22), kFahrenheit, "Fahrenheit");
    m_celsius = Make<QRadioButton>(this, QRect(115, 26, 75, 22), kCelsius, "Celsius");
    Group(this, "Resistance in ", QRect(205, 6, 185, 52));
    m_ohm = Make<QRadioButton>(this, QRect(215, 26, 70, 22), kOhm, "Ohm");
    m_kohm = Make<QRadioButton>(this, QRect(290, 26, 80, 22), kKOhm, "kOhm");

    Group(this, "Desired Temperature Range ", QRect(10, 64, 380, 52));
    Text(this, "From", QRect(20, 86, 40, 22));
    m_rangeMin = Make<QLineEdit>(this, QRect(60, 86, 60, 22), kRangeMin);
    Text(this, "to", QRect(130, 86, 20, 22));
    m_rangeMax = Make<QLineEdit>(this, QRect(155, 86, 60, 22), kRangeMax);
    m_rangeUnit = Text(this, "", QRect(225, 86, 120, 22), kRangeUnit);

    Group(this, "Sensor is connected on one side to:", QRect(10, 122, 380, 52));
    m_ground = Make<QRadioButton>(this, QRect(20, 144, 90, 22), kGround, "Ground");
    m_plus5 = Make<QRadioButton>(this, QRect(130, 144, 90, 22), kPlus5, "+5 Volt");

    Group(this, "Resistance/Temperature table", QRect(10, 180, 380, 170));
    Text(this, "Resistance", QRect(25, 198, 90, 18));
    Text(this, "Temperature", QRect(150, 198, 100, 18));
    m_resistanceUnit = Text(this, "", QRect(25, 216, 90, 18), kResistanceUnit);
    m_temperatureUnit = Text(this, "", QRect(150, 216, 100, 18), kTemperatureUnit);
    for (int i = 0; i < 3; ++i) {
        // The rows sit at y 240, 272 and 304. Their ids run on from kResistance1 and kTemperature1
        // (1012-1014 and 1015-1017).
        const int y = 240 + i * 32;
        m_resistance[size_t(i)] = Make<QLineEdit>(this, QRect(25, y, 85, 24), kResistance1 + i);
        Text(this, "at", QRect(118, y, 20, 24));
        m_temperature[size_t(i)] = Make<QLineEdit>(this, QRect(150, y, 85, 24), kTemperature1 + i);
    }
    auto* note = Text(this, "Note:\nTemperatures entered  must differ by at least:", QRect(250, 236, 130, 70));
    note->setWordWrap(true);
    m_difference = Text(this, "", QRect(250, 308, 130, 22), kDifference);

    Group(this, "Load Resistor Size ", QRect(10, 356, 380, 70));
    Text(this, "Load resistor used is ", QRect(20, 374, 140, 24));
    m_load = Make<QLineEdit>(this, QRect(160, 374, 85, 24), kLoadResistor);
    m_loadUnit = Text(this, "", QRect(255, 374, 60, 24), kLoadUnit);
    auto* best = Make<QPushButton>(this, QRect(20, 400, 225, 24), kBestLoad, "Determine best Load Resistor");
    best->setAutoDefault(false);
    auto* create = Make<QPushButton>(this, QRect(260, 434, 130, 26), -1, "Create Table");
    create->setDefault(true);

    // All six buttons share one parent, so auto-exclusivity would make them a single group of six.
    // Instead, ShowUnits checks each pair.
    for (QRadioButton* r : {m_fahrenheit, m_celsius, m_ohm, m_kohm, m_ground, m_plus5}) r->setAutoExclusive(false);
    connect(m_fahrenheit, &QRadioButton::clicked, this, [this] { UpdateTemperatureUnit(true); });
    connect(m_celsius, &QRadioButton::clicked, this, [this] { UpdateTemperatureUnit(false); });
    connect(m_ohm, &QRadioButton::clicked, this, [this] { SetResistanceUnit(true); });
    connect(m_kohm, &QRadioButton::clicked, this, [this] { SetResistanceUnit(false); });
    connect(m_ground, &QRadioButton::clicked, this, [this] { SetWiring(true); });
    connect(m_plus5, &QRadioButton::clicked, this, [this] { SetWiring(false); });
    connect(best, &QPushButton::clicked, this, [this] { DetermineBestLoadResistor(); });
    connect(create, &QPushButton::clicked, this, &QDialog::accept);
    OnInitDialog();
}

void CThermistorCalcDlg::OnInitDialog() {
    // New calculations start in kOhm with the sensor wired to ground, and the temperature unit
    // comes from the constructor.
    m_calc.SetOhms(false);
    m_calc.SetSensorToGround(true);
    WriteEdits();
    ShowUnits();
}

void CThermistorCalcDlg::ShowUnits() {
    m_fahrenheit->setChecked(m_calc.Fahrenheit());
    m_celsius->setChecked(!m_calc.Fahrenheit());
    m_ohm->setChecked(m_calc.Ohms());
    m_kohm->setChecked(!m_calc.Ohms());
    m_ground->setChecked(m_calc.SensorToGround());
    m_plus5->setChecked(!m_calc.SensorToGround());
    // The range and table columns share one temperature label text, while the load field and
    // resistance column share one resistance label text.
    const QString temperature = QString::fromLatin1(m_calc.TemperatureUnitName());
    m_rangeUnit->setText(temperature);
    m_temperatureUnit->setText(temperature);
    m_difference->setText(FromCp1252(m_calc.MinimumDifferenceText()));
    const QString resistance = QString::fromLatin1(m_calc.ResistanceUnitName());
    m_resistanceUnit->setText(resistance);
    m_loadUnit->setText(resistance);
}

void CThermistorCalcDlg::ReadEdits() {
    ThermistorFields& f = m_calc.fields;
    f.rangeMin = ToCp1252(m_rangeMin->text());
    f.rangeMax = ToCp1252(m_rangeMax->text());
    for (size_t i = 0; i < 3; ++i) {
        f.resistance[i] = ToCp1252(m_resistance[i]->text());
        f.temperature[i] = ToCp1252(m_temperature[i]->text());
    }
    f.loadResistor = ToCp1252(m_load->text());
}

void CThermistorCalcDlg::WriteEdits() {
    const ThermistorFields& f = m_calc.fields;
    m_rangeMin->setText(FromCp1252(f.rangeMin));
    m_rangeMax->setText(FromCp1252(f.rangeMax));
    for (size_t i = 0; i < 3; ++i) {
        m_resistance[i]->setText(FromCp1252(f.resistance[i]));
        m_temperature[i]->setText(FromCp1252(f.temperature[i]));
    }
    m_load->setText(FromCp1252(f.loadResistor));
}

void CThermistorCalcDlg::UpdateTemperatureUnit(bool fahrenheit) {
    // Reads first so that the calculator converts the temperatures as typed, then writes the
    // converted texts back.
    ReadEdits();
    m_calc.UpdateTemperatureUnit(fahrenheit);
    WriteEdits();
    ShowUnits();
}

void CThermistorCalcDlg::SetResistanceUnit(bool ohms) {
    // Unlike the temperature unit, the typed resistance texts are neither read nor rewritten here,
    // and only the labels change.
    m_calc.SetOhms(ohms);
    ShowUnits();
}

void CThermistorCalcDlg::SetWiring(bool ground) {
    m_calc.SetSensorToGround(ground);
    ShowUnits();
}

void CThermistorCalcDlg::DetermineBestLoadResistor() {
    ReadEdits();
    // The load field is rewritten only when the calculator finds a resistor.
    if (m_calc.FindBestLoadResistor()) m_load->setText(FromCp1252(m_calc.fields.loadResistor));
}

void CThermistorCalcDlg::accept() {
    ReadEdits();
    std::vector<LookupPoint> table;
    // On failure the dialog stays open and the previous table is kept.
    if (!m_calc.CreateTable(&table)) return;
    m_table = std::move(table);
    QDialog::accept();
}

} // namespace tq
