#include "foundation/ExceptionGeneratorTests.h"

namespace ZEV {

// Defined before the registrars below so that it exists when they run:
// dynamic initialisation within one file follows the order of definition.
std::vector<std::wstring> s_Prefixes;

ExceptionGeneratorAddTest::ExceptionGeneratorAddTest(const std::wstring& name) {
  s_Prefixes.push_back(name);
}

#define ZEV_GEN_REGISTRAR(id, name) ExceptionGeneratorAddTest macroClass##id(GEN_##id);
ZEV_EXCEPTION_GENERATOR_TESTS(ZEV_GEN_REGISTRAR)
#undef ZEV_GEN_REGISTRAR

}  // namespace ZEV
