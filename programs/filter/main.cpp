// qffilter: the filter the print system runs for each job of a queue of this driver; it
// hands the job to the user's daemon for preview, prints it directly or passes raw data on.
#include "filter_entry.h"

int main(int argc, char **argv)
{
    return cupsfilter::filter_main(argc, argv);
}
