// Reads the public headers as the compiler's preprocessor gives them (with
// comments and line markers) and writes the reference page and the layout of
// their classes; both follow the operation lists the headers include.
// Usage: vynusb3-reference --cxx <compiler> --include <dir> [--version <version>]
//                          [--reference <page.md>] [--layout <layout.txt>]
#include "Declarations.h"
#include "LayoutRecord.h"
#include "Preprocess.h"
#include "ReferencePage.h"
#include "Tokens.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    std::map<std::string, std::string> options;
    bool usage = argc % 2 == 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        usage = usage || option.rfind("--", 0) != 0;
        options[option.substr(2)] = argv[i + 1];
    }
    if (usage || options["cxx"].empty() || options["include"].empty() ||
        (options["reference"].empty() && options["layout"].empty())) {
        std::cerr << "usage: vynusb3-reference --cxx <compiler> --include <dir> [--version <version>]"
                     " [--reference <page.md>] [--layout <layout.txt>]\n";
        return 2;
    }
    try {
        // As the line markers will name the headers.
        std::string include = std::filesystem::absolute(options["include"]).lexically_normal().string();
        while (include.size() > 1 && include.back() == '/')
            include.pop_back();
        std::istringstream in(ApiReference::PreprocessHeaders(options["cxx"], include));
        const auto tokens = ApiReference::ReadPreprocessed(in, include);
        ApiReference::SourceLines source(include);
        const auto headers = ApiReference::ParseHeaders(tokens, source);
        if (!options["reference"].empty()) {
            std::ofstream out(options["reference"]);
            ApiReference::WriteReference(headers, options["version"], out);
            if (!out.flush())
                throw std::runtime_error("cannot write " + options["reference"]);
        }
        if (!options["layout"].empty()) {
            std::ofstream out(options["layout"]);
            ApiReference::WriteLayout(headers, out);
            if (!out.flush())
                throw std::runtime_error("cannot write " + options["layout"]);
        }
    } catch (const std::exception& error) {
        std::cerr << "vynusb3-reference: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
