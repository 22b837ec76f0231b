// Formula text comes from users and from library files: compiling and
// evaluating any text must end in a result or a kit error, nothing else.

#include "exprkit/Parser.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {
struct Echo : exprkit::Variable {
    std::string name;
    explicit Echo(std::string n) : name(std::move(n)) {}
    std::string Symbol() const override { return name; }
    double Evaluate() override { return static_cast<double>(name.size()); }
};
struct Factory : exprkit::VariableFactory {
    std::unique_ptr<exprkit::Variable> Create(const std::string& name) override {
        if (name.size() % 3 == 0) return nullptr;
        return std::make_unique<Echo>(name);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    exprkit::Parser parser;
    double t = 1.5;
    parser.DefineVariable("t", &t);
    parser.DefineConstant("pi", 3.141592653589793);
    parser.SetVariableFactory(std::make_unique<Factory>());
    parser.EnableAutomaticDefinition(true);
    try {
        parser.Compile(std::string(reinterpret_cast<const char*>(data), size));
        volatile double v = parser.Evaluate();
        (void)v;
    } catch (const exprkit::Error&) {
    }
    return 0;
}
