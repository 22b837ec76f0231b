#pragma once
// Variables and functions the formula calculator defines into its parser:
// channels (in a stored session or the realtime frame), chart statistics,
// names assigned an expression, and the whole-channel functions area, fft
// and slope.

#include "exprkit/Parser.h"

#include <memory>
#include <string>
#include <vector>

namespace tq {

class CChannel;
class CFormulaCalculator;
struct SessionRecord;

constexpr int kSelectionSlot = -1;
constexpr size_t kMaxVariableNameLength = 515;

class TraceVariable : public exprkit::Variable {
public:
    // slot: 0-63 analog, 64-95 bit channels, kSelectionSlot for "_S_".
    TraceVariable(CFormulaCalculator* calculator, std::string name, int slot, std::vector<float> table);
    std::string Symbol() const override { return m_name; }
    double Evaluate() override;

    const std::string& name() const { return m_name; }
    int slot() const { return m_slot; }
    bool isBit() const { return m_bit; }
    // The value of a raw code (analog channels).
    float ValueOf(int code) const;
    const std::vector<float>& table() const { return m_table; }

private:
    CFormulaCalculator* m_calc;
    std::string m_name;
    int m_slot;
    bool m_bit;
    std::vector<float> m_table;
};

// A statistic of the current cell of a chart.
class ChartVariable : public exprkit::Variable {
public:
    ChartVariable(CFormulaCalculator* calculator, std::string name, int chartIndex);
    std::string Symbol() const override { return m_name; }
    double Evaluate() override;
    int chartIndex() const { return m_index; }

private:
    CFormulaCalculator* m_calc;
    std::string m_name;
    int m_index;
    int m_statistic;
};

// A name assigned an expression that uses variables: evaluated again
// wherever the name is used.
class ExpressionVariable : public exprkit::Variable {
public:
    ExpressionVariable(std::string name, exprkit::Program program)
        : m_name(std::move(name)), m_program(std::move(program)) {}
    std::string Symbol() const override { return m_name; }
    double Evaluate() override { return m_program.Evaluate(); }

private:
    std::string m_name;
    exprkit::Program m_program;
};

class TraceVariableFactory : public exprkit::VariableFactory {
public:
    explicit TraceVariableFactory(CFormulaCalculator* calculator) : m_calc(calculator) {}
    std::unique_ptr<exprkit::Variable> Create(const std::string& name) override;

private:
    CFormulaCalculator* m_calc;
};

class ChartVariableFactory : public exprkit::VariableFactory {
public:
    explicit ChartVariableFactory(CFormulaCalculator* calculator) : m_calc(calculator) {}
    std::unique_ptr<exprkit::Variable> Create(const std::string& name) override;

private:
    CFormulaCalculator* m_calc;
};

// area(channel): running integral over everything evaluated in one run.
class AreaFunction : public exprkit::Function {
public:
    explicit AreaFunction(CFormulaCalculator* calculator) : m_calc(calculator) {}
    std::string Symbol() const override { return "area"; }
    std::string SyntaxText() const override { return "area(channel)"; }
    std::string Description() const override { return "Return the area under the channel"; }
    int ArgumentCount() const override { return 1; }
    bool IsConstant() const override { return true; }
    double Evaluate(const double* args, int count) override;

private:
    struct Entry {
        std::string name;
        double total = 0;
    };
    CFormulaCalculator* m_calc;
    std::vector<Entry> m_entries; // at most 32
};

// area(channel;t1;t2): integral of the channel from t1 to t2 in the current session.
class AreaIntervalFunction : public exprkit::Function {
public:
    explicit AreaIntervalFunction(CFormulaCalculator* calculator) : m_calc(calculator) {}
    std::string Symbol() const override { return "area"; }
    std::string SyntaxText() const override { return "area(channel,t1,t2)"; }
    std::string Description() const override { return "Return the area under the channel"; }
    int ArgumentCount() const override { return 3; }
    bool IsConstant() const override { return true; }
    double Evaluate(const double* args, int count) override;

private:
    CFormulaCalculator* m_calc;
    double m_last = 0;
};

// fft(channel) and slope(channel): a whole-session transform, read at the
// current sample. Each channel keeps its own transform until the session
// changes, so an expression over several channels (fft([MAP]) - fft([Speed]))
// does not compute the transforms again at every sample.
class SessionTransformFunction : public exprkit::Function {
public:
    enum class Kind { Spectrum, Slope };
    SessionTransformFunction(CFormulaCalculator* calculator, Kind kind) : m_calc(calculator), m_kind(kind) {}
    std::string Symbol() const override { return m_kind == Kind::Spectrum ? "fft" : "slope"; }
    std::string SyntaxText() const override { return Symbol() + "(channel)"; }
    std::string Description() const override { return m_kind == Kind::Spectrum ? "create fft" : "create slope"; }
    int ArgumentCount() const override { return 1; }
    bool IsConstant() const override { return true; }
    double Evaluate(const double* args, int count) override;
    // How many transforms were computed since creation.
    int transformsComputed() const { return m_computed; }

private:
    struct Cached {
        const TraceVariable* channel;
        const SessionRecord* session;
        std::vector<double> values;
    };
    const std::vector<double>& Transform(const TraceVariable* channel, const SessionRecord* s);

    CFormulaCalculator* m_calc;
    Kind m_kind;
    // One entry per channel variable read; the variables live as long as the
    // parser that owns this function.
    std::vector<Cached> m_cache;
    int m_computed = 0;
};

} // namespace tq
