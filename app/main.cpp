/*
 * Turns the command line into options and runs the app, or prints the parser's text and exits with
 * its code.
 */
#include <cstdio>

#include "app/app.h"

int main(int argc, char** argv) {
    wm::app::ParseResult parsed = wm::app::ParseOptions(argc, argv);
    if (!parsed.options) {
        std::fputs(parsed.output.c_str(), parsed.exitCode == 0 ? stdout : stderr);
        return parsed.exitCode;
    }
    return wm::app::Run(*parsed.options);
}
