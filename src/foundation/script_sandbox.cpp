#include "foundation/script_sandbox.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include <tcl.h>

#include "foundation/script.h"

namespace {

struct interp_deleter {
    void operator()(Tcl_Interp* interp) const { Tcl_DeleteInterp(interp); }
};
using owned_interp = std::unique_ptr<Tcl_Interp, interp_deleter>;

// Run in the game's interpreter: a script that defines the glissora_
// procedures and variables again, for the sandbox.
constexpr const char* export_script = R"tcl(apply {{} {
    set script {}
    foreach name [info procs ::glissora_*] {
        set params {}
        foreach arg [info args $name] {
            if {[info default $name $arg value]} {
                lappend params [list $arg $value]
            } else {
                lappend params $arg
            }
        }
        append script [list proc $name $params [info body $name]] \n
    }
    foreach name [info globals glissora_*] {
        if {[array exists ::$name]} {
            append script [list array set ::$name [array get ::$name]] \n
        } elseif {[info exists ::$name]} {
            append script [list set ::$name [set ::$name]] \n
        }
    }
    return $script
}})tcl";

// What a course script may do with file names: put them together and
// take them apart, nothing that looks at the disk.
constexpr const char* file_ensemble = "namespace ensemble create -command ::file"
                                      " -map {join ::tcl::file::join split ::tcl::file::split}";

// The glissora_ procedures and variables of the game's interpreter, as a
// script; empty when that fails.
std::string shared_definitions(Tcl_Interp* game)
{
    Tcl_InterpState saved = Tcl_SaveInterpState(game, TCL_OK);
    std::string script;
    if (Tcl_EvalEx(game, export_script, -1, TCL_EVAL_GLOBAL) == TCL_OK) script = Tcl_GetStringResult(game);
    Tcl_RestoreInterpState(game, saved);
    return script;
}

// Settings a sandboxed script may not change, because they outlive the
// race in the options file: where the game finds the data scripts it runs
// unsandboxed at its next start, and whether it writes a log file.
constexpr std::string_view guarded_command = "kiv_set_param";
constexpr std::array<std::string_view, 2> guarded_params = {"data_dir", "write_diagnostic_log"};

// The sandbox's kiv_set_param: the game's own, but for the guarded
// settings, run in the game's interpreter as an alias would run it.
int guarded_set_param(ClientData game_data, Tcl_Interp* child, int argc, const char* argv[])
{
    Tcl_Interp* game = static_cast<Tcl_Interp*>(game_data);
    if (argc == 3 && std::ranges::find(guarded_params, argv[1]) != guarded_params.end()) {
        Tcl_AppendResult(child, argv[0], ": `", argv[1], "' can't be set by a course script", (char*)nullptr);
        return TCL_ERROR;
    }
    Tcl_CmdInfo info;
    if (Tcl_GetCommandInfo(game, argv[0], &info) == 0 || info.proc == nullptr) {
        Tcl_AppendResult(child, "invalid command name \"", argv[0], "\"", (char*)nullptr);
        return TCL_ERROR;
    }
    Tcl_ResetResult(game);
    const int code = info.proc(info.clientData, game, argc, argv);
    Tcl_TransferResult(game, code, child);
    return code;
}

void alias_game_commands(Tcl_Interp* game, Tcl_Interp* child)
{
    Tcl_InterpState saved = Tcl_SaveInterpState(game, TCL_OK);
    if (Tcl_EvalEx(game, "info commands ::kiv_*", -1, TCL_EVAL_GLOBAL) == TCL_OK) {
        const script_list names(Tcl_GetStringResult(game));
        for (const char* name : names.elements()) {
            const char* plain = name + 2;   // without the leading "::"
            if (plain == guarded_command) {
                Tcl_CreateCommand(child, plain, guarded_set_param, game, nullptr);
            } else {
                Tcl_CreateAlias(child, plain, game, plain, 0, nullptr);
            }
        }
    }
    Tcl_RestoreInterpState(game, saved);
}

void share_standard_channels(Tcl_Interp* child)
{
    for (int type : {TCL_STDOUT, TCL_STDERR}) {
        if (Tcl_Channel channel = Tcl_GetStdChannel(type)) Tcl_RegisterChannel(child, channel);
    }
}

void set_limits(Tcl_Interp* child)
{
    Tcl_Time deadline;
    Tcl_GetTime(&deadline);
    deadline.sec += sandbox_seconds;
    Tcl_LimitSetTime(child, &deadline);
    Tcl_LimitTypeSet(child, TCL_LIMIT_TIME);
    Tcl_LimitSetCommands(child, sandbox_commands);
    Tcl_LimitTypeSet(child, TCL_LIMIT_COMMANDS);
}

owned_interp make_sandbox(Tcl_Interp* game, std::string* error)
{
    owned_interp child(Tcl_CreateChild(game, "glissora_sandbox", 1));
    if (!child) {
        *error = std::string("couldn't make the script's sandbox: ") + Tcl_GetStringResult(game);
        return nullptr;
    }
    alias_game_commands(game, child.get());
    share_standard_channels(child.get());
    const std::string shared = shared_definitions(game);
    if (Tcl_EvalEx(child.get(), file_ensemble, -1, TCL_EVAL_GLOBAL) != TCL_OK ||
        Tcl_EvalEx(child.get(), shared.c_str(), -1, TCL_EVAL_GLOBAL) != TCL_OK) {
        *error = std::string("couldn't make the script's sandbox: ") + Tcl_GetStringResult(child.get());
        return nullptr;
    }
    set_limits(child.get());
    return child;
}

// A script is read only from a regular file: a pipe or a device would
// block the game or feed it without end.
bool readable_regular_file(const std::string& file, std::string* error)
{
    struct stat info {};
    if (stat(file.c_str(), &info) != 0 || access(file.c_str(), R_OK) != 0) {
        *error = "couldn't read \"" + file + "\"";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = "\"" + file + "\" is not a regular file";
        return false;
    }
    return true;
}

}  // namespace

bool eval_file_in_sandbox(const std::string& file, std::string* error)
{
    error->clear();
    if (!readable_regular_file(file, error)) return false;
    owned_interp child = make_sandbox(script_interp(), error);
    if (!child) return false;

    if (Tcl_EvalFile(child.get(), file.c_str()) != TCL_ERROR) return true;

    *error = Tcl_GetStringResult(child.get());
    if (Tcl_LimitExceeded(child.get())) {
        *error += " (a script in the sandbox may run for " + std::to_string(sandbox_seconds) + " seconds and " +
                  std::to_string(sandbox_commands) + " commands)";
    }
    return false;
}
