// zelhost: the host simulator's command line (ZelHostMain).
#include <cstdio>

#include "ZelHostMain.h"

int main(int argc, char** argv) {
  return ZelHostMain(argc, argv, stdout, stderr);
}
