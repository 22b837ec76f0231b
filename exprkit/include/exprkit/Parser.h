#pragma once
// The expression kit: tokenizer, precedence parser and a compiled evaluator.
//
// Language: numbers (digits with one optional decimal point), names (letters,
// digits, "_", bytes above 127) or any text between the name delimiters,
// function calls name(a;b), and the operators, loosest first:
//   & |                      logical and / or (1 or 0)
//   > < >= <= != ==          comparisons (1 or 0), left to right
//   + -                      addition, subtraction
//   * /  and prefix !        multiplication, division, logical not
//   ^                        power, left to right (2^3^2 = 64)
//   prefix -                 negation, tighter than ^ (-2^2 = 4)

#include "exprkit/Errors.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace exprkit {

struct Syntax {
    char decimalPoint = '.';
    char argumentSeparator = ';';
    char nameBegin = '[';
    char nameEnd = ']';
};

// A value that the parser asks for each time the expression is evaluated.
class Variable {
public:
    virtual ~Variable() = default;
    virtual std::string Symbol() const = 0;
    virtual double Evaluate() = 0;
};

constexpr int kAnyArgumentCount = -1;

// A function callable from expressions. Several objects may share one symbol
// when their argument counts differ; kAnyArgumentCount takes one or more.
class Function {
public:
    virtual ~Function() = default;
    virtual std::string Symbol() const = 0;
    virtual std::string SyntaxText() const { return Symbol() + "()"; }
    virtual std::string Description() const { return {}; }
    virtual int ArgumentCount() const = 0;
    // Constant functions of constant arguments are computed once at compile time.
    virtual bool IsConstant() const = 0;
    virtual double Evaluate(const double* args, int count) = 0;
};

// Asked for names the parser does not know while compiling; returns a new
// variable for the name or nothing (the name is then undefined).
class VariableFactory {
public:
    virtual ~VariableFactory() = default;
    virtual std::unique_ptr<Variable> Create(const std::string& name) = 0;
};

// A compiled expression. Copies are independent evaluators sharing the
// variable and function objects they refer to.
class Program {
public:
    double Evaluate() const { return m_run(m_code.data(), m_code.data() + m_code.size(), m_maxDepth); }
    bool UsesVariables() const { return m_usesVariables; }
    bool IsEmpty() const { return m_code.empty(); }

    enum class Op : uint32_t;
    struct Instr {
        Op op;
        int32_t count;
        double value;
        union {
            const double* pointer;
            Variable* variable;
            Function* function;
            double (*unary)(double);
        };
    };

    using Runner = double (*)(const Instr* begin, const Instr* end, int depth);

private:
    friend class Compiler;
    static double RunEmpty(const Instr*, const Instr*, int);
    // Picked when compiled, so an evaluation goes straight to its interpreter.
    Runner m_run = &Program::RunEmpty;
    std::vector<Instr> m_code;
    std::vector<std::shared_ptr<void>> m_keepAlive;
    int m_maxDepth = 0;
    bool m_usesVariables = false;
};

class Parser {
public:
    // Defines the kit's functions. Throws DefinitionError for a syntax whose
    // characters collide.
    explicit Parser(const Syntax& syntax = Syntax());
    ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    const Syntax& syntax() const { return m_syntax; }

    void DefineConstant(const std::string& name, double value);
    void DefineVariable(const std::string& name, const double* bound);
    void DefineVariable(const std::string& name, std::unique_ptr<Variable> variable);
    void DefineVariable(std::unique_ptr<Variable> variable) {
        const std::string name = variable->Symbol();
        DefineVariable(name, std::move(variable));
    }
    void DefineFunction(std::unique_ptr<Function> function);

    // Unknown names are offered to the factory while automatic definition is on.
    void SetVariableFactory(std::unique_ptr<VariableFactory> factory);
    void EnableAutomaticDefinition(bool on) { m_autoDefine = on; }

    bool IsDefined(const std::string& name) const;
    // The variable object defined under name (also one the factory made), or null.
    Variable* FindVariable(const std::string& name) const;
    bool HasFunction(const std::string& symbol) const;

    // Compiles text, replacing the compiled program. Throws ParseError; on an
    // error the previous program stays.
    void Compile(const std::string& text);
    double Evaluate() const { return m_program.Evaluate(); }
    bool UsesVariables() const { return m_program.UsesVariables(); }
    const Program& program() const { return m_program; }

private:
    friend class Compiler;
    struct Entry {
        double constant = 0;
        const double* bound = nullptr;
        std::shared_ptr<Variable> variable;
        bool isConstant = false;
    };

    void CheckName(const std::string& name) const;

    Syntax m_syntax;
    std::map<std::string, Entry> m_names;
    std::map<std::string, std::vector<std::shared_ptr<Function>>> m_functions;
    std::unique_ptr<VariableFactory> m_factory;
    bool m_autoDefine = false;
    Program m_program;
};

} // namespace exprkit
