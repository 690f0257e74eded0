// The process entry point of a program built on the framework.
#include "platform/framework/app.h"

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
