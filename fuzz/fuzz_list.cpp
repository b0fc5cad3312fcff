// Fuzzes the list-file reader (both forms) with arbitrary bytes: whatever it reads, writing the
// ranges in the text form and reading that back gives the same ranges.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/disc/CDTime.h"
#include "engine/disc/CDTimeList.h"
#include "engine/lists/ListFile.h"

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_list: %s\n", what);
    std::abort();
}

int32_t Block(const CCDTime* t) {
    int32_t b = 0;
    t->GetTime(b);
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CCDTimeList list;
    ParseListFile(data, size, list);
    const std::string text = FormatListFile(list);
    CCDTimeList again;
    ParseListFile(reinterpret_cast<const uint8_t*>(text.data()), text.size(), again);
    if (again.GetListSize() != list.GetListSize())
        Fail("written list reads back another size");
    for (uint16_t i = 0; i < list.GetListSize(); ++i) {
        const CCDTime *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
        if (list.GetAt(i, a, b) != i || again.GetAt(i, c, d) != i || !a || !b || !c || !d) {
            Fail("range missing");
        }
        if (Block(a) != Block(c) || Block(b) != Block(d))
            Fail("range reads back changed");
    }
    return 0;
}
