// A property archive, read and written again.

#include "ZQUtils/utils/prop_archive.hpp"
#include "tests/fuzz/harness.hpp"

void zq::fuzz::feed(const std::string& text)
{
    PropDict dict;
    readPropertyArchive(streamOf(text).get(), dict);
    writePropertyArchive(dict, File("/dev/null", "w").get());
}
