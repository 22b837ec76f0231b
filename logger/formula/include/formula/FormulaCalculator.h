#pragma once
// The formula calculator: runs math programs (assignments, prompts, math
// channel declarations), search conditions and chart formulas over a log,
// and evaluates realtime math channels frame by frame.

#include "exprkit/Parser.h"
#include "formula/FillOutItem.h"
#include "formula/FormulaHosts.h"
#include "document/Services.h"
#include "formula/MathChannelDeclaration.h"
#include "znx/records.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace tq {

class CChannel;
class CLogDocument;
class TraceVariable;
struct SessionRecord;

constexpr int kMaxResultLine = 2047;

class CFormulaCalculator {
public:
    // chartMode: chart formulas (chart_X, chart_Y, chart variables);
    // realtime: the calculator serves the live document.
    CFormulaCalculator(int chartMode, int realtime);
    virtual ~CFormulaCalculator();
    CFormulaCalculator(const CFormulaCalculator&) = delete;
    CFormulaCalculator& operator=(const CFormulaCalculator&) = delete;

    // Set by the caller before a run (all borrowed).
    CLogDocument* document = nullptr;
    IFormulaChart* chart = nullptr;
    SessionRecord* session = nullptr;
    IMathChannelOwner* ownerLogWindow = nullptr;
    IDashboardFormulaHost* dashboard = nullptr;

    void SetFormula(const std::string& text);
    void SetFormulaText(const char* text) { SetFormula(text ? text : ""); }

    // A math program; 0 success, 1 failure (message shown). useDefaults:
    // answer prompts from valid defaults without asking.
    int EvaluateSessions(int useDefaults);
    // Search conditions over the current session; 0 (see anyFound), 1 error.
    int RunSearch();
    // A chart program against the chart window; 0 or 1.
    int RunChartFormula(int useDefaults);
    // Evaluates the compiled expression on a realtime frame and writes the
    // channel's slot (64 + bit index for a bit channel) with status 9.
    void EvaluateFrame(znx::SampleFrame* frame, int slot, int isBit);
    // Compiles and evaluates one expression and acts on the name; 0 or 1.
    int ExecuteStatement(const std::string& expression, const std::string* name, float* result);

    // The compiled expression's value for the current sample/frame/cell.
    double Evaluate();
    // Moves to sample i of the current session (t follows).
    void SetCurrentSample(int i);
    // The compiled expression's value on a frame, without writing it.
    double EvaluateOnFrame(const znx::SampleFrame& frame);

    const std::string& results() const { return m_results; }
    const std::string& formula() const { return m_formula; }
    int statementBegin() const { return m_statementBegin; }
    int errorEnd() const { return m_errorEnd; }
    bool anyFound() const { return m_anyFound; }
    bool isRealtime() const { return m_realtime != 0; }
    bool isChartMode() const { return m_chartMode != 0; }
    // Acquisition-thread calculators never show a box: their messages are
    // queued to the user-interface thread.
    void SetQueueMessages(bool on) { m_queueMessages = on; }
    // While on, an unknown name fails the run without a message; unknownNameHeld
    // tells whether that happened since the formula was set.
    void SetHoldUnknownNames(bool on) { m_holdUnknownNames = on; }
    bool unknownNameHeld() const { return m_unknownNameHeld; }
    // Messages a run produced (string-table texts, formatted).
    const std::vector<std::string>& messages() const { return m_messages; }

    // State the parser variables and functions read.
    const znx::SampleFrame* currentFrame() const { return m_frame; }
    SessionRecord* currentSession() const { return session; }
    int currentSample() const { return m_sample; }
    int currentColumn() const { return m_column; }
    int currentRow() const { return m_row; }
    void MarkChartStatisticRead(bool valid) {
        m_chartStatisticUsed = true;
        if (!valid) m_cellValid = false;
    }
    exprkit::Parser& parser() { return *m_parser; }

    // The three most recently evaluated channel variables, newest first.
    void NoteChannelRead(const TraceVariable* variable);
    const TraceVariable* RecentChannel(int k) const { return m_recent[k]; }

    // Math channels.
    int CreateMathChannel(const std::string& declaration, std::string* nameOut, bool isBit);
    int CreateRealtimeMathChannel(const std::string& declaration, std::string* nameOut, bool isBit);

    // A trace variable for a channel slot (prompts); null when the unit cannot be had.
    std::unique_ptr<TraceVariable> MakeTraceVariable(const std::string& name, int slot, const std::string& unit,
                                                     bool convertInRealtime);

    // Shows (or queues) a string-table message with the stop icon.
    void ShowFormulaError(int stringId, const std::string* argument = nullptr);

private:
    friend class FormulaCalculatorTestAccess;

    struct SessionValues;

    void InstallTraceFactory();
    // 0 done, 1 failed (message shown), 2 cancelled.
    int AskFillOutItems(int useDefaults);
    bool DefaultIsValid(const FillOutItem& item) const;
    int ApplyFillOutItems(std::vector<FillOutItem>& items);
    int RunAssignments();
    void ReportParserError(const exprkit::Error& error);
    void AppendResult(const std::string& line);
    int FillChart(const std::string& name);
    int LocateSlot(const MathChannelDeclaration& decl, bool isBit, const std::string& declaration, int* slot);
    void SetErrorRangeOnName(const std::string& name);
    bool EvaluateOverSession(SessionRecord* s, const MathChannelDeclaration& decl, bool selectedOnly,
                             int slot, bool isBit, SessionValues& out, bool& haveRange, float& lo, float& hi,
                             ICalculationProgress* progress, int& done);

    int m_chartMode;
    int m_realtime;
    bool m_queueMessages = false;
    bool m_holdUnknownNames = false;
    bool m_unknownNameHeld = false;
    bool m_factoryInstalled = false;
    std::unique_ptr<exprkit::Parser> m_parser;
    std::string m_formula;
    std::string m_results;
    std::vector<std::string> m_messages;
    int m_statementBegin = 0;
    int m_errorEnd = 0;
    int m_statementOffset = 0;  // offset of the statement being run in the formula text
    int m_expressionOffset = 0; // offset of the expression being compiled in the formula text
    std::vector<FillOutItem> m_items;

    const znx::SampleFrame* m_frame = nullptr;
    int m_sample = 0;
    int m_column = 0;
    int m_row = 0;
    bool m_cellValid = true;
    bool m_chartStatisticUsed = false;
    bool m_anyFound = false;
    double m_t = 0;
    double m_chartX = 0;
    double m_chartY = 0;
    std::array<const TraceVariable*, 3> m_recent{};
};

// Runs math programs for the log document: the live document's math
// channels (a realtime calculator per channel) and the recomputation of a
// stored log's math channel.
class FormulaEngine : public IFormulaEngine {
public:
    std::unique_ptr<IFrameCalculator> CreateRealtime(CLogDocument& owner) override;
    void EvaluateSessions(CLogDocument& doc, int slot, const std::string& formula, double parameter) override;
};

} // namespace tq
