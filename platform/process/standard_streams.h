#pragma once
// Standard input, output and error made valid before anything else runs.
//
// A descriptor from 0 to 2 that the program was started without would be
// handed to the next file it opens: the configuration file would then get
// the program's screen text as "standard output", or the terminal opened
// again would be read as "standard input". Each closed one is opened on
// /dev/null instead, so closed input reads as empty input and closed output
// swallows what is written to it.
namespace quorvex {

void OpenClosedStandardStreams();

}  // namespace quorvex
