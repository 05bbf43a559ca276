/*
 * Reads a reply's result code, trying integer, real (cut towards zero, so 2.9 gives 2) and boolean
 * in turn; a missing entry or another type, such as text, gives 255.
 */
#include "Classes/widgets/ReflectionDicToObject.h"

namespace murrex::ReflectionDicToObject {

int32_t getResultFormDic(const platform::PlistValue::Dictionary& dictionary)
{
    auto found = dictionary.find("Result");
    if (found == dictionary.end())
        return 255;
    if (const int64_t* number = found->second.integer())
        return static_cast<int32_t>(*number);
    if (const double* real = found->second.real())
        return static_cast<int32_t>(*real);
    if (const bool* flag = found->second.boolean())
        return *flag ? 1 : 0;
    return 255;
}

}
