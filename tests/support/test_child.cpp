// The program the support library's own tests start: each argument is one
// step, done in order.
//   echo        copy standard input to standard output until its end
//   err TEXT    write TEXT and a line feed to standard error
//   env NAME    write NAME's value (or "unset") to standard output
//   sigpipe     write "default" when SIGPIPE has its default action
//   hang        write "ready", then wait for a signal forever
//   exit N      end with status N
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string step = argv[i];
    const char* operand = i + 1 < argc ? argv[i + 1] : "";
    if (step == "echo") {
      for (std::string line; std::getline(std::cin, line);) {
        std::cout << line;
        if (!std::cin.eof()) std::cout << '\n';
        std::cout.flush();
      }
    } else if (step == "err") {
      std::cerr << operand << std::endl;
      ++i;
    } else if (step == "env") {
      const char* value = std::getenv(operand);
      std::cout << (value != nullptr ? value : "unset") << std::endl;
      ++i;
    } else if (step == "sigpipe") {
      struct sigaction action {};
      sigaction(SIGPIPE, nullptr, &action);
      std::cout << (action.sa_handler == SIG_DFL ? "default" : "changed") << std::endl;
    } else if (step == "hang") {
      std::cout << "ready" << std::endl;
      for (;;) ::pause();
    } else if (step == "exit") {
      return std::atoi(operand);
    } else {
      std::cerr << "unknown step " << step << std::endl;
      return 100;
    }
  }
  return 0;
}
