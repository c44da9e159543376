// Entry point of the Ostrivan desktop program.
#include "shell/ostrivan_main.h"

int main(int argc, char** argv)
{
    return ostrivan::run_main(argc, argv);
}
