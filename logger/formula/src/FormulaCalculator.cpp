/*
 * Compiles and runs formula text through an exprkit parser in three ways: over a stored session
 * (EvaluateSessions, RunSearch), on live acquisition frames (EvaluateFrame), and over every cell
 * of a chart table (RunChartFormula, FillChart). A run first gathers the '?' prompts, answers them
 * from defaults or the installed prompter, and defines them in the parser. It then executes the
 * other statements one by one through ExecuteStatement. m_statementBegin and m_errorEnd follow the
 * statement being worked on, so an error can be pointed at in the text. m_expressionOffset maps
 * parser positions back into the formula.
 */
#include "formula/FormulaCalculator.h"

#include "document/Channel.h"
#include "document/LogDocument.h"
#include "document/Session.h"
#include "formula/FormulaMessages.h"
#include "formula/FormulaText.h"
#include "formula/ParserVariables.h"
#include "platform/AsciiText.h"
#include "platform/CNumber.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace tq {

FormulaServices& TheFormulaServices() {
    // One set of services for the whole program, created on first use; the unit converter and the
    // fill-out prompter read from it may be null.
    static FormulaServices services;
    return services;
}

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kE = 2.718281828459045;

std::string FormatMessage(int stringId, const std::string* argument) {
    return argument ? FillText(LoadString(stringId), {*argument}) : LoadString(stringId);
}

} // namespace

CFormulaCalculator::CFormulaCalculator(int chartMode, int realtime)
    : m_chartMode(chartMode), m_realtime(realtime), m_parser(std::make_unique<exprkit::Parser>()) {
    m_parser->DefineConstant("pi", kPi);
    m_parser->DefineConstant("e", kE);
    m_parser->DefineVariable("t", &m_t);
    // Chart calculators get the cell coordinates chart_X and chart_Y. The whole-session functions
    // (slope, area, area interval, spectrum) are defined only for calculators that are neither
    // chart nor realtime.
    if (chartMode) {
        m_parser->DefineVariable("chart_X", &m_chartX);
        m_parser->DefineVariable("chart_Y", &m_chartY);
    } else if (!realtime) {
        m_parser->DefineFunction(std::make_unique<SessionTransformFunction>(this, SessionTransformFunction::Kind::Slope));
        m_parser->DefineFunction(std::make_unique<AreaFunction>(this));
        m_parser->DefineFunction(std::make_unique<AreaIntervalFunction>(this));
        m_parser->DefineFunction(std::make_unique<SessionTransformFunction>(this, SessionTransformFunction::Kind::Spectrum));
    }
}

CFormulaCalculator::~CFormulaCalculator() = default;

void CFormulaCalculator::SetFormula(const std::string& text) {
    m_formula = text;
    // A new formula clears the error span and the held unknown-name flag left by the previous one.
    m_statementBegin = m_errorEnd = 0;
    m_unknownNameHeld = false;
}

void CFormulaCalculator::NoteChannelRead(const TraceVariable* variable) {
    // Keeps the last three channel variables read, newest at index 0.
    m_recent[2] = m_recent[1];
    m_recent[1] = m_recent[0];
    m_recent[0] = variable;
}

void CFormulaCalculator::ShowFormulaError(int stringId, const std::string* argument) {
    // While unknown names are held, an unknown variable only sets m_unknownNameHeld and shows
    // nothing, so the caller can decide afterwards.
    if (m_holdUnknownNames && stringId == kStrUnknownVariable) {
        m_unknownNameHeld = true;
        return;
    }
    const std::string text = FormatMessage(stringId, argument);
    // Every message is also kept in m_messages, even when there is no application object to post
    // it to.
    m_messages.push_back(text);
    if (m_queueMessages) {
        // Never wait for the user-interface thread from here: hand the box over.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [text] { ShowMessage(text, MsgButtons::Ok, MsgIcon::Stop); },
                                      Qt::QueuedConnection);
        return;
    }
    ShowMessage(text, MsgButtons::Ok, MsgIcon::Stop);
}

void CFormulaCalculator::AppendResult(const std::string& line) {
    // Lines longer than kMaxResultLine are cut, and the cut also loses the caller's trailing line
    // ending.
    m_results += line.size() > size_t(kMaxResultLine) ? line.substr(0, kMaxResultLine) : line;
}

void CFormulaCalculator::ReportParserError(const exprkit::Error& error) {
    const int id = ErrorStringId(error);
    // Errors that map to string 0 are dropped without a message.
    if (id == 0) return;
    const std::string item = error.item();
    ShowFormulaError(id, id == kStrUnknownVariable ? &item : nullptr);
    if (auto* p = dynamic_cast<const exprkit::ParseError*>(&error)) {
        // Parser positions are relative to the compiled expression; adding m_expressionOffset
        // turns them into offsets in m_formula.
        m_statementBegin = m_expressionOffset + p->position();
        m_errorEnd = m_statementBegin + p->length();
    }
}

double CFormulaCalculator::Evaluate() { return m_parser->Evaluate(); }

void CFormulaCalculator::SetCurrentSample(int i) {
    m_sample = i;
    // t is in seconds: sample i lies i x kSampleSeconds after the start.
    m_t = i * kSampleSeconds;
}

double CFormulaCalculator::EvaluateOnFrame(const znx::SampleFrame& frame) {
    // m_frame is set only for this evaluation, so variables that read the live frame find it
    // during the evaluation and at no other time.
    m_frame = &frame;
    const double v = m_parser->Evaluate();
    m_frame = nullptr;
    return v;
}

void CFormulaCalculator::EvaluateFrame(znx::SampleFrame* frame, int slot, int isBit) {
    const double v = EvaluateOnFrame(*frame);
    // The value is computed before the slot is checked, so a slot outside the frame still
    // evaluates but writes nothing.
    if (slot < 0 || slot >= znx::kFrameSlots) return;
    znx::SampleSlot& s = frame->slots[slot];
    s.status = znx::kStatusPlain;
    if (isBit) {
        // A bit slot stores 1 for any non-zero number and 0 for zero or NaN.
        s.state = (!std::isnan(v) && v != 0.0) ? 1 : 0;
        return;
    }
    const CChannel* c = document ? document->Analog(slot) : nullptr;
    // An analog slot stores the channel's code for the value. Without a document or a channel at
    // that slot, the code is 0.
    s.value = static_cast<int16_t>(c ? MathValueToCode(*c, v) : 0);
}

std::unique_ptr<TraceVariable> CFormulaCalculator::MakeTraceVariable(const std::string& written, int slot,
                                                                     const std::string& unitText,
                                                                     bool convertInRealtime) {
    if (!document) return nullptr;
    std::string name = written;
    std::string unit = unitText;
    const size_t brace = name.find('{');
    // A "{unit}" part in the written name overrides unitText and is cut off the name: "v {km/h}"
    // gives name "v" and unit "km/h".
    if (brace != std::string::npos) {
        const size_t close = name.find('}', brace + 1);
        if (close == std::string::npos) {
            ShowFormulaError(kStrMissingUnitBracket);
            return nullptr;
        }
        unit = TrimBlanks(name.substr(brace + 1, close - brace - 1));
        name = TrimBlanks(name.substr(0, brace));
    }
    const CChannel* c = document->SlotAt(slot);
    if (!c) return nullptr;
    // Slots from kAnalogChannelSlots up are bit channels and get no value table.
    if (slot >= kAnalogChannelSlots) return std::make_unique<TraceVariable>(this, name, slot, std::vector<float>());

    std::vector<float> table = c->valueTable;
    // Conversion happens only when a unit is named and differs from the channel's (ignoring case).
    // In a realtime calculator it also needs convertInRealtime. Otherwise the channel's own table
    // is used.
    if (!unit.empty() && (convertInRealtime || !m_realtime) && !EqualsNoCase(unit, c->unit)) {
        IUnitConverter* units = TheFormulaServices().units;
        const int how = units ? units->Compare(c->unit, unit, c->name) : 0;
        // Compare answers 0 when no conversion is known or no converter is installed, and the
        // variable then fails. An answer of 1 keeps the table, and 2 converts each entry.
        if (how == 0) return nullptr;
        if (how == 2)
            for (float& v : table) v = static_cast<float>(units->Convert(v, c->unit, unit));
    }
    return std::make_unique<TraceVariable>(this, name, slot, std::move(table));
}

void CFormulaCalculator::InstallTraceFactory() {
    // From here on, compiling a name the parser does not know creates a channel variable through
    // the factory instead of failing.
    m_factoryInstalled = true;
    m_parser->SetVariableFactory(std::make_unique<TraceVariableFactory>(this));
    m_parser->EnableAutomaticDefinition(true);
}

// ---------------------------------------------------------------- prompts

bool CFormulaCalculator::DefaultIsValid(const FillOutItem& item) const {
    // A default is usable only when it scans as a number for a numeric item, names an existing
    // chart in chart mode, or names an analog or bit channel of the document.
    if (item.defaultText.empty()) return false;
    if (!item.channelItem) {
        float v;
        return ScanFloat(item.defaultText, &v);
    }
    if (m_chartMode) {
        int index;
        return chart && chart->FindChartByName(item.defaultText, &index);
    }
    return document && document->FindChannelIndexByName(item.defaultText, kAnalogThenBit) >= 0;
}

int CFormulaCalculator::AskFillOutItems(int useDefaults) {
    // Returns 0 when every prompt was answered and defined (or there was none), 1 after an error
    // message, and 2 when the user cancelled.
    m_items.clear();
    if (m_formula.empty()) return 0;
    const bool channelsAvailable = m_chartMode ? chart != nullptr : document != nullptr;
    StatementReader reader(m_formula);
    Statement st;
    while (reader.Next(&st)) {
        m_statementBegin = st.begin;
        m_errorEnd = st.end;
        // Prompts beyond kMaxFillOutItems are skipped without a message. The error span is set
        // first, so a parse failure points at this statement.
        if (st.text.empty() || st.text[0] != '?' || m_items.size() >= size_t(kMaxFillOutItems)) continue;
        FillOutItem item;
        if (const int id = ParsePromptStatement(st.text, channelsAvailable, &item)) {
            ShowFormulaError(id);
            return 1;
        }
        item.statementStart = st.begin;
        item.statementLength = st.end - st.begin;
        m_items.push_back(std::move(item));
    }
    if (m_items.empty()) return 0;

    std::vector<FillOutItem> answered;
    // Prompts are asked kFillOutBatch at a time. If one default in a batch is unusable, the whole
    // batch is asked even when useDefaults is set.
    for (size_t from = 0; from < m_items.size(); from += kFillOutBatch) {
        std::vector<FillOutItem> batch(m_items.begin() + long(from),
                                       m_items.begin() + long(std::min(m_items.size(), from + kFillOutBatch)));
        const bool allValid = std::all_of(batch.begin(), batch.end(), [&](const FillOutItem& i) { return DefaultIsValid(i); });
        if (useDefaults && allValid) {
            for (FillOutItem& i : batch) {
                i.answer = i.defaultText;
                // In a session calculator a channel default becomes the channel's index, kept as a
                // float value; a chart channel item keeps only its answer text.
                if (i.channelItem && !m_chartMode)
                    i.value = float(document->FindChannelIndexByName(i.answer, kAnalogThenBit));
                else if (!i.channelItem)
                    ScanFloat(i.answer, &i.value);
            }
        } else {
            // A realtime calculator with queued messages runs on the acquisition thread, where no
            // dialog may open, so it gets no prompter.
            IFillOutPrompter* prompter = m_realtime && m_queueMessages ? nullptr : TheFormulaServices().prompter;
            if (!prompter) {
                // Nobody to ask (a calculator of the acquisition thread): the
                // defaults are all there is.
                m_statementBegin = batch.front().statementStart;
                m_errorEnd = batch.back().statementStart + batch.back().statementLength;
                ShowFormulaError(kStrItemNeedsFillingOut);
                return 1;
            }
            if (!prompter->Ask(batch, document, chart, m_chartMode != 0)) return 2;
        }
        answered.insert(answered.end(), batch.begin(), batch.end());
    }
    // The answers are written into the statements' default brackets, so the formula text now
    // carries each answer as its default.
    RewritePromptAnswers(&m_formula, &answered);
    m_items = answered;
    return ApplyFillOutItems(m_items);
}

int CFormulaCalculator::ApplyFillOutItems(std::vector<FillOutItem>& items) {
    try {
        for (FillOutItem& item : items) {
            m_statementBegin = item.statementStart;
            m_errorEnd = item.statementStart + item.statementLength;
            if (!item.channelItem) {
                // Numeric items become constants under their variable name.
                m_parser->DefineConstant(item.variable, item.value);
            } else if (m_chartMode) {
                int index = -1;
                // A chart answer that names no chart creates a user chart; a negative index means
                // no further user chart can be added.
                if (!chart->FindChartByName(item.answer, &index)) {
                    index = chart->AddUserChart(item.answer);
                    if (index < 0) {
                        ShowFormulaError(kStrMaxUserCharts);
                        return 1;
                    }
                }
                m_parser->DefineVariable(item.variable, std::make_unique<ChartVariable>(this, item.variable, index));
            } else if (item.value >= 0) {
                auto v = MakeTraceVariable(item.variable, int(item.value), item.unit, true);
                if (!v) {
                    const std::string name = item.variable;
                    ShowFormulaError(kStrUnknownVariable, &name);
                    return 1;
                }
                // The variable names itself without a unit part; define it under
                // the name the program uses.
                const std::string key = TrimBlanks(item.variable.substr(0, item.variable.find('{')));
                m_parser->DefineVariable(key, std::move(v));
            } else {
                float number = 0;
                ScanFloat(item.answer, &number);
                m_parser->DefineConstant(item.variable, number);
            }
        }
    } catch (const exprkit::Error& e) {
        ReportParserError(e);
        return 1;
    }
    return 0;
}

// ------------------------------------------------------------- statements

int CFormulaCalculator::ExecuteStatement(const std::string& expression, const std::string* name, float* result) {
    std::string text = expression;
    // The decimal point is normalized first. The trace factory is installed on first use, so
    // unknown names in session formulas resolve to channels.
    NormalizeDecimalPoint(text);
    if (!m_chartMode && !m_factoryInstalled) InstallTraceFactory();
    double v;
    try {
        if (m_chartMode) {
            // Each chart statement starts with a valid cell and no statistic used, and evaluation
            // may change both.
            m_chartStatisticUsed = false;
            m_cellValid = true;
        }
        m_parser->Compile(text);
        v = m_parser->Evaluate();

        if (name) {
            int chartIndex = -1;
            // The target is a chart when a chart has that name or the parser already holds a chart
            // variable under it.
            const bool chartTarget =
                m_chartMode && chart &&
                (chart->FindChartByName(*name, &chartIndex) ||
                 dynamic_cast<ChartVariable*>(m_parser->FindVariable(*name)) != nullptr);
            if (chartTarget) {
                if (FillChart(*name)) return 1;
            } else if (IsAnalogDeclarationName(*name) || IsBitDeclarationName(*name)) {
                const bool bit = IsBitDeclarationName(*name);
                std::string created;
                if (m_chartMode) {
                    // In chart mode a bit declaration ends the run with 1, and an analog
                    // declaration fills a chart instead of creating a channel.
                    if (bit || FillChart(*name)) return 1;
                    created = *name;
                } else {
                    const int r = m_realtime ? CreateRealtimeMathChannel(*name, &created, bit)
                                             : CreateMathChannel(*name, &created, bit);
                    if (r) return 1;
                }
                AppendResult(FormatMessage(kStrCreated, &created) + "\r\n");
            } else if (m_parser->UsesVariables()) {
                // A result that depends on variables is stored as its compiled program, so the
                // name is evaluated again at each use. A result without variables is fixed as a
                // constant.
                m_parser->DefineVariable(*name, std::make_unique<ExpressionVariable>(*name, m_parser->program()));
                AppendResult(*name + FormatC(" = %f", v) + "\r\n");
            } else {
                m_parser->DefineConstant(*name, v);
                AppendResult(*name + FormatC(" = %f", v) + "\r\n");
            }
        }
    } catch (const exprkit::Error& e) {
        ReportParserError(e);
        return 1;
    }

    if (result) *result = static_cast<float>(v);
    // Every statement also appends "name = expression = value", so a named assignment adds two
    // lines, e.g. "x = 3.000000" and then "x = 1+2 = 3.000000".
    std::string line = (name ? *name : std::string()) + " = " + expression;
    // When a chart statistic was used, the line also gives the current cell's column and row
    // values. If that cell held no data, the line shows the no-data text instead of a value.
    if (m_chartMode && m_chartStatisticUsed && chart) {
        line += FormatC("(%.*f,%.*f)", chart->ColumnDecimals(), chart->GetColumnValue(m_column), chart->RowDecimals(),
                        chart->GetRowValue(m_row));
        const std::string target = name ? *name : std::string();
        if (m_cellValid)
            line += FormatC(" = %f @ ", v) + target;
        else
            line += " = " + LoadString(kStrNoChartData) + " @ " + target;
    } else {
        line += FormatC(" = %f", v);
    }
    AppendResult(line + "\r\n");
    return 0;
}

int CFormulaCalculator::RunAssignments() {
    StatementReader reader(m_formula);
    Statement st;
    while (reader.Next(&st)) {
        m_statementBegin = st.begin;
        m_errorEnd = st.end;
        m_statementOffset = st.begin;
        // Empty statements, '#' comments and '?' prompts are skipped; the prompts were handled
        // before this loop.
        if (st.text.empty() || st.text[0] == '#' || st.text[0] == '?') continue;
        std::string left, right;
        if (!SplitAssignment(st.text, &left, &right)) {
            ShowFormulaError(kStrNothingToAsk);
            return 1;
        }
        float number;
        // A declaration with a plain number still declares its channel.
        const bool declaration = IsAnalogDeclarationName(left) || IsBitDeclarationName(left);
        // A plain number assigned to a name that is not a declaration is defined as a constant
        // without compiling anything.
        if (!declaration && IsPlainNumber(right) && ScanWholeFloat(right, &number)) {
            // Plain numbers are kept as 32-bit floats, as stored programs expect.
            try {
                m_parser->DefineConstant(left, number);
            } catch (const exprkit::Error& e) {
                ReportParserError(e);
                return 1;
            }
            AppendResult(left + FormatC(" = %f", double(number)) + "\r\n");
            continue;
        }
        const size_t eq = st.text.find('=');
        size_t at = eq + 1;
        while (at < st.text.size() && static_cast<unsigned char>(st.text[at]) <= ' ') ++at;
        // This is the first character after '=' and any blanks, as an offset into m_formula;
        // parser error positions are added to it.
        m_expressionOffset = st.begin + int(at);
        if (ExecuteStatement(right, &left, nullptr)) return 1;
    }
    // After a successful run the error span is the end of the formula.
    m_statementBegin = m_errorEnd = int(m_formula.size());
    return 0;
}

int CFormulaCalculator::EvaluateSessions(int useDefaults) {
    // t starts at the first selected sample of the session, or at sample 0 when none is selected.
    m_sample = 0;
    if (session) {
        for (size_t i = 0; i < session->flags.size() && int(i) < session->count; ++i) {
            if (session->flags[i] & kSampleSelected) {
                m_sample = int(i);
                break;
            }
        }
    }
    m_t = m_sample * kSampleSeconds;
    InstallTraceFactory();
    const int asked = AskFillOutItems(useDefaults);
    if (asked == 1) return 1;
    // A cancelled prompt ends the run without an error.
    if (asked == 2) return 0;
    return RunAssignments();
}

int CFormulaCalculator::RunSearch() {
    // "and", "or" and "not" between blanks become the operators, padded to
    // the same length so that error positions still point into the text.
    std::string text = LowerAscii(m_formula);
    const struct { int id; char op; } words[] = {{kStrAnd, '&'}, {kStrOr, '|'}, {kStrNot, '!'}};
    for (const auto& w : words) {
        const std::string word = " " + LowerAscii(LoadString(w.id)) + " ";
        if (word.size() < 3) continue;
        // Example: " and " (five characters) becomes " &   ", the same length. The search resumes
        // one character on, so two words sharing a blank are both replaced. An empty word is
        // skipped above.
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
            std::string repl(word.size(), ' ');
            repl[1] = w.op;
            text.replace(at, word.size(), repl);
        }
    }
    // The search menu and stored conditions write not-equal as "<>".
    for (size_t at = text.find("<>"); at != std::string::npos; at = text.find("<>", at + 2)) text.replace(at, 2, "!=");
    InstallTraceFactory();
    m_anyFound = false;
    StatementReader reader(text);
    Statement st;
    while (reader.Next(&st)) {
        m_statementBegin = st.begin;
        m_errorEnd = st.end;
        if (st.text.empty() || st.text[0] == '#' || st.text[0] == '?') continue;
        m_expressionOffset = st.begin;
        // ExecuteStatement compiles the statement and evaluates it once at the current sample; the
        // loop below then reuses the compiled program at every sample.
        if (ExecuteStatement(st.text, nullptr, nullptr)) return 1;
        if (!session) continue;
        for (int i = 0; i < session->count && size_t(i) < session->flags.size(); ++i) {
            m_sample = i;
            m_t = i * kSampleSeconds;
            // A non-zero result, NaN included, selects the sample; zero clears it.
            if (m_parser->Evaluate() != 0)
                session->flags[size_t(i)] = int16_t(session->flags[size_t(i)] | kSampleSelected);
            else
                session->flags[size_t(i)] = int16_t(session->flags[size_t(i)] & ~kSampleSelected);
        }
    }
    // What the last statement left selected is the search's result.
    if (session)
        for (int i = 0; i < session->count && size_t(i) < session->flags.size() && !m_anyFound; ++i)
            m_anyFound = (session->flags[size_t(i)] & kSampleSelected) != 0;
    m_statementBegin = m_errorEnd = int(m_formula.size());
    return 0;
}

// ------------------------------------------------------------------ charts

int CFormulaCalculator::RunChartFormula(int useDefaults) {
    const int asked = AskFillOutItems(useDefaults);
    if (asked == 1) return 1;
    if (asked == 2) return 0;
    // Chart formulas resolve unknown names to chart variables instead of channels. This is set
    // after the prompts, which defined their own variables.
    m_parser->SetVariableFactory(std::make_unique<ChartVariableFactory>(this));
    m_parser->EnableAutomaticDefinition(true);
    // The current cell is the selection's top-left corner when the selection is non-empty and not
    // negative, otherwise cell (0, 0).
    m_column = m_row = 0;
    if (chart) {
        const ChartCellRect sel = chart->GetSelection();
        if (sel.right > sel.left && sel.bottom > sel.top && sel.left >= 0 && sel.top >= 0) {
            m_column = sel.left;
            m_row = sel.top;
        }
        m_chartX = chart->GetColumnValue(m_column);
        m_chartY = chart->GetRowValue(m_row);
    }
    m_cellValid = true;
    return RunAssignments();
}

int CFormulaCalculator::FillChart(const std::string& name) {
    if (!chart) return 1;
    std::string target = name;
    std::string condition;
    if (IsAnalogDeclarationName(name)) {
        // An analog-declaration name carries "(target; condition)": "(Speed; ok)" fills chart
        // "Speed" only where ok is non-zero. A condition name the parser does not define is
        // dropped.
        const size_t open = name.find('(');
        if (open == std::string::npos) {
            ShowFormulaError(kStrMissingOpeningBracket);
            return 1;
        }
        const size_t close = name.find(')', open + 1);
        if (close == std::string::npos) {
            ShowFormulaError(kStrMissingClosingBracket);
            return 1;
        }
        const std::string list = name.substr(open + 1, close - open - 1);
        const size_t semi = list.find(';');
        target = TrimBlanks(list.substr(0, semi));
        if (semi != std::string::npos) {
            condition = TrimBlanks(list.substr(semi + 1));
            if (!m_parser->IsDefined(condition)) condition.clear();
        }
    }

    int index = -1;
    bool added = false;
    // The chart is found by name, then through a chart variable of that name, and otherwise added
    // as a new user chart.
    if (!chart->FindChartByName(target, &index)) {
        auto* cv = dynamic_cast<ChartVariable*>(m_parser->FindVariable(target));
        if (cv) {
            index = cv->chartIndex();
        } else {
            index = chart->AddUserChart(target);
            if (index < 0) {
                ShowFormulaError(kStrMaxUserCharts);
                return 1;
            }
            added = true;
        }
    }
    // An index of 0x4000 or more passes index minus 0x4000 as the statistic; smaller indices pass
    // 0.
    const int statistic = index >= 0x4000 ? index - 0x4000 : 0;
    // The statement's program is copied before the condition is compiled, because Compile replaces
    // the parser's program.
    exprkit::Program value = m_parser->program();
    exprkit::Program cond;
    if (!condition.empty()) {
        m_parser->Compile(condition);
        cond = m_parser->program();
    }
    // The result line reports the statement's own cell: whether it held data
    // survives the pass over every cell.
    const int keepColumn = m_column, keepRow = m_row;
    const bool keepValid = m_cellValid;
    for (int c = 0; c < chart->ColumnCount(); ++c) {
        for (int r = 0; r < chart->RowCount(); ++r) {
            m_column = c;
            m_row = r;
            // Every cell starts valid, with its own chart_X and chart_Y. A cell that evaluation
            // marks invalid, or where the condition is zero, is left unchanged.
            m_cellValid = true;
            m_chartX = chart->GetColumnValue(c);
            m_chartY = chart->GetRowValue(r);
            const double v = value.Evaluate();
            if (!m_cellValid) continue;
            if (!cond.IsEmpty() && cond.Evaluate() == 0) continue;
            chart->SetCellStatistic(index, c, r, v, statistic);
        }
    }
    // A new chart is shown; an existing one only has its view redrawn.
    if (added)
        chart->ShowUserChart(index);
    else
        chart->InvalidateView();
    m_column = keepColumn;
    m_row = keepRow;
    // chart_X and chart_Y are recomputed for the restored cell, so later statements see that cell
    // again.
    m_chartX = chart->GetColumnValue(m_column);
    m_chartY = chart->GetRowValue(m_row);
    m_cellValid = keepValid;
    return 0;
}

} // namespace tq
