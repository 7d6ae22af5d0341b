// Names of the Canon head cleaning: the cleaning type by level and the ink group by number,
// as the IJ XML "Cleaning" operation carries them, and the BJL cleaning lines.
#ifndef QF_PRINTERS_CANON_CANON_CLEANING_H
#define QF_PRINTERS_CANON_CANON_CLEANING_H

namespace canon_cleaning {

// "deep" for level 2, "choke" for level 3, else "regular".
const char *type_name(int level);
// "group1" to "group3" for groups 2 to 4, else "all".
const char *group_name(int group);

// The BJL cleaning line(s) of a level and ink group on a model; nullptr for none.
const char *bjl_line(int level, int group, const char *model);

} // namespace canon_cleaning

#endif
