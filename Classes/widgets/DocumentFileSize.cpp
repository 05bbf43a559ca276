// Built on the Documents helpers of the web-API layer.
#include "Classes/widgets/DocumentFileSize.h"

#include "Classes/webapi/DocumentFiles.h"

namespace murrex {

uint64_t documentFileSizeIfExists(std::string_view name)
{
    if (!documentFileExists(name))
        return 0;
    const int64_t size = fileSizeAtPath(documentFilePath(name));
    return size > 0 ? uint64_t(size) : 0;
}

}
