#pragma once
// String-table numbers of the formula messages and the mapping of the
// expression kit's error kinds onto them.

#include "exprkit/Errors.h"

namespace tq {

enum FormulaStringId {
    kStrChannelNameInUse = 117,
    kStrOutOfMemory = 1136,
    kStrAnd = 1167,
    kStrOr = 1168,
    kStrNothingToAsk = 36234,
    kStrIllegalVariableName = 36254,
    kStrItemNeedsFillingOut = 36258,
    kStrMissingUnitBracket = 36261,
    kStrNoRoomForChannel = 36380,
    kStrMissingDefaultBracket = 36382,
    kStrNot = 36387,
    kStrUser = 36390,
    kStrIllegalChannelName = 36391,
    kStrAlreadyDefined = 36968,
    kStrIllegalVariableBegin = 36970,
    kStrIllegalOperator = 36971,
    kStrIllegalVariableEnd = 36972,
    kStrUnexpectedOperator = 36973,
    kStrMissingOpeningBracket = 36974,
    kStrMisplacedSeparator = 36975,
    kStrMissingClosingBracket = 36976,
    kStrWrongArgumentCount = 36977,
    kStrInvalidSyntax = 36978,
    kStrMissingOperator = 36979,
    kStrUnknownFunction = 36980,
    kStrUnknownVariable = 36981,
    kStrEmptyArgument = 36982,
    kStrUnknownMathError = 36983,
    kStrCreated = 36994,
    kStrNoChartData = 36999,
    kStrNoRange = 37021,
    kStrUnitIsNumber = 37064,
    kStrMinEqualsMax = 37065,
    kStrMaxUserCharts = 37068,
};

int ParseErrorStringId(exprkit::ParseErrorKind kind);
// 0 when the kind has no message.
int DefinitionErrorStringId(exprkit::DefinitionErrorKind kind);
// Either of the above for any error of the kit (kStrUnknownMathError for
// other kinds); 0 when a definition error has no message.
int ErrorStringId(const exprkit::Error& error);

} // namespace tq
