// Work tables of the colour matching engine: the CMY grid, the stable tables, the patch
// arrays and the result tables of one generation, and the unused old-format table buffers.
#include <cstring>

#include "colour/cmm_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// Returns nullptr both for a failed allocation and for a size too large, so callers need one check
// only. The contents are not cleared here.
template <typename T> T *alloc_records(size_t count, const char *owner)
{
    // The size is computed in 64 bits and checked before the cast, so a large count cannot wrap
    // round to a small block.
    uint64_t bytes = (uint64_t)count * sizeof(T);
    if (bytes > 0xFFFFFE00ull)
        return nullptr;
    return static_cast<T *>(g_support->memalloc((uint32_t)bytes, owner));
}

// Takes the pointer by reference and clears it, which makes a second release of the same member
// harmless.
template <typename T> void release(T *&block)
{
    if (block)
        g_support->memfree(block);
    block = nullptr;
}

} // namespace

// Call this with grid_points set and no work tables held, because the pointers are overwritten
// without being freed.
int cmm_class::alloc_work_tables(int with_stable)
{
    cmytable = alloc_records<multichannel_ink>((size_t)grid_points,
                                               "cmm_class::alloc_table(cmytable-data)");
    if (cmytable)
        std::memset(cmytable, 0, (size_t)grid_points * sizeof(multichannel_ink));
    stable_block = with_stable ? alloc_records<multichannel_ink>(
                                     (size_t)CMM_STABLE_TABLES * CMM_STABLE_SIZE,
                                     "cmm_class::alloc_table(stable-data)")
                               : nullptr;
    // The stable tables are slices of one block: table i starts i * CMM_STABLE_SIZE records in.
    // Without the block they are all null.
    for (int i = 0; i < CMM_STABLE_TABLES; i++)
        stable[i] = stable_block ? stable_block + (size_t)i * CMM_STABLE_SIZE : nullptr;
    patch = alloc_records<multichannel_ink>(MAX_CMM_PATCHES, "cmm::alloc(patch[MAX_CMM_PATCHES])");
    patchdata =
        alloc_records<cmm_patchdata>(MAX_CMM_PATCHES, "cmm::alloc(patchdata[MAX_CMM_PATCHES])");
    profile =
        alloc_records<multichannel_ink>(MAX_PROFILE_SIZE, "cmm::alloc(profile[MAX_PROFILE_SIZE])");
    grey_profile = alloc_records<multichannel_ink>(PROFILE_GREY_STEPS,
                                                   "cmm::alloc(grey_profile[PROFILE_GREY_STEPS])");
    kcmy_profile =
        alloc_records<double>((size_t)KPROFILE_SIZE * 3, "cmm::alloc(kcmy_profile[KPROFILE_SIZE])");
    // Checked only after every pointer has been assigned, so free_work_tables can free those that
    // succeeded and skip the null ones. A null stable_block is an error only when it was asked
    // for.
    if (!cmytable || (with_stable && !stable_block) || !patch || !patchdata || !profile ||
        !grey_profile || !kcmy_profile) {
        g_os->printfatal("cmm::main_test: out of memory");
        free_work_tables();
        return QF_NO_MEMORY;
    }
    return 0;
}

void cmm_class::free_work_tables()
{
    unpack_cmy_grid();
    release(cmytable);
    release(stable_block);
    // These point into stable_block, so they are cleared and not freed one by one.
    for (auto &s : stable)
        s = nullptr;
    release(patch);
    release(patchdata);
    release(profile);
    release(grey_profile);
    release(kcmy_profile);
    close_rgb_profile();
    close_printer_profiles();
    free_models();
}

// Entries must be null or owned before the call: on failure free_tables frees every non-null
// entry, including those the loop has not reached.
int cmm_class::alloc_tables()
{
    for (auto &t : old_tables) {
        t = static_cast<unsigned char *>(
            g_support->memalloc(CMM_OLD_TABLE_BYTES, "cmm_class::alloc_table(table.data)"));
        if (!t) {
            free_tables();
            return QF_NO_MEMORY;
        }
    }
    return 0;
}

void cmm_class::free_tables()
{
    for (auto &t : old_tables)
        release(t);
}
