// SPDX-License-Identifier: MIT
// trace-plot against hostile and unlucky paths, names and inputs: nothing it
// was not asked to write is replaced, and nothing it writes can be forged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "privilege.h"
#include "read_file.h"
#include "report_oracle.h"
#include "subprocess.h"

namespace {

const std::string kGood = TRACE_PLOT_FIXTURES "/good-few-entries.txt";

bool IsPicture(const std::string& text) {
  return text.rfind("<?xml", 0) == 0 &&
         text.find("</svg>") != std::string::npos;
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct stat StatOf(const std::string& path) {
  struct stat info = {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

// FOLDER/ in text stands for the folder.
std::string InFolder(const Folder& folder, std::string text) {
  for (std::size_t at = text.find("FOLDER/"); at != std::string::npos;
       at = text.find("FOLDER/", at + folder.path().size())) {
    text.replace(at, 6, folder.path());
  }
  return text;
}

std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The access list of path as getfacl shows it, numerically and without the
// header, or "" where there is none to read.
std::string AclOf(const std::string& path) {
  return RunProgram({"getfacl", "-c", "-n", "-p", path}).out;
}

void SetAcl(const std::vector<std::string>& args) {
  std::vector<std::string> command = {"setfacl"};
  command.insert(command.end(), args.begin(), args.end());
  const RunResult set = RunProgram(command);
  EXPECT_EQ(set.exitCode, 0) << set.err;
}

// Why ACLs cannot be tried in folder, or "".
std::string WhyNoAcl(const Folder& folder) {
  const std::string probe = folder / "probe";
  Write(probe, "");
  const RunResult set = RunProgram({"setfacl", "-m", "u:65534:r", probe});
  unlink(probe.c_str());
  if (set.exitCode == 127 || set.exitCode == -1) {
    return "setfacl is not installed (Debian: acl)";
  }
  if (set.exitCode != 0) return "this file system takes no ACL: " + set.err;
  return "";
}

// What the shell's > makes of a new name, as an oracle for ours.
struct stat MadeByTheShell(const std::string& path) {
  const RunResult made = RunProgram({"sh", "-c", ": > \"$0\"", path});
  EXPECT_EQ(made.exitCode, 0) << made.err;
  return StatOf(path);
}

// Whether the program, which shares the test's build, runs a sanitizer.
bool BuiltWithASanitizer() {
  const std::string maps = ReadFile("/proc/self/maps");
  return maps.find("/libasan.so") != std::string::npos ||
         maps.find("/libtsan.so") != std::string::npos;
}

// A case: what the folder holds first, the arguments (FOLDER/ stands for
// the folder) or a script, how it must end, and what must hold of the
// folder after. Standard input is a good report.
struct OutputCase {
  const char* name;
  std::function<void(const Folder&)> prepare;
  std::vector<std::string> args;
  int exitCode;
  std::string err;  // the start of standard error
  std::function<void(const Folder&)> check;
  bool needsRoot = false;
  bool asOrdinaryAccount = false;  // as nobody, in a folder it may enter
  bool needsAcl = false;
  // Run by sh in place of the arguments: $0 is the folder, $1 a good report,
  // $2 trace-plot.
  std::string script = "";
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

OutputCase AsNobody(OutputCase c) {
  c.needsRoot = true;
  c.asOrdinaryAccount = true;
  return c;
}

OutputCase WithAcl(OutputCase c) {
  c.needsAcl = true;
  return c;
}

OutputCase Script(const char* name, std::function<void(const Folder&)> prepare,
                  std::string script, int exitCode, std::string err,
                  std::function<void(const Folder&)> check) {
  return OutputCase{name,  prepare, {},    exitCode, err,
                    check, false,   false, false,    script};
}

std::vector<std::string> CommandOf(const OutputCase& c, const Folder& folder) {
  std::string script = c.script;
  if (script.empty()) {
    script = "exec \"$2\"";
    for (const std::string& arg : c.args) {
      script += " " + Quoted(InFolder(folder, arg));
    }
  }
  const std::vector<std::string> command = {"sh",          "-c",  script,
                                            folder.path(), kGood, TRACE_PLOT};
  return c.asOrdinaryAccount ? AsOrdinaryAccount(command) : command;
}

class PictureTarget : public ::testing::TestWithParam<OutputCase> {};

TEST_P(PictureTarget, IsWrittenAsItShouldBeAndNothingElseIsTouched) {
  const OutputCase& c = GetParam();
  if (c.needsRoot && !RunningAsRoot()) GTEST_SKIP() << "needs root";
  Folder folder;
  if (c.needsAcl) {
    const std::string why = WhyNoAcl(folder);
    if (!why.empty()) GTEST_SKIP() << why;
  }
  // An ordinary account may enter the folder, and no more than that.
  if (c.asOrdinaryAccount) chmod(folder.path().c_str(), 0755);
  if (c.prepare) c.prepare(folder);
  RunOptions fromGood;
  fromGood.stdinPath = kGood;  // opened before the account changes
  const RunResult run = RunProgram(CommandOf(c, folder), fromGood);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  EXPECT_EQ(run.err.rfind(InFolder(folder, c.err), 0), 0u) << run.err;
  c.check(folder);
}

const auto kNothing = [](const Folder&) {};

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureTarget,
    ::testing::Values(
        // A link is written through, as the shell's > would; it stays a link.
        OutputCase{"ThroughALink",
                   [](const Folder& f) {
                     Write(f / "real.svg", "earlier");
                     symlink((f / "real.svg").c_str(),
                             (f / "link.svg").c_str());
                   },
                   {kGood, "-o", "FOLDER/link.svg"},
                   0,
                   "",
                   [](const Folder& f) {
                     EXPECT_TRUE(S_ISLNK(StatOf(f / "link.svg").st_mode));
                     EXPECT_TRUE(IsPicture(ReadFile(f / "real.svg")));
                     EXPECT_EQ(f.Names(), (std::vector<std::string>{
                                              "link.svg", "real.svg"}));
                   }},
        OutputCase{"ADanglingLinkIsNotReplaced",
                   [](const Folder& f) {
                     symlink((f / "gone/x.svg").c_str(),
                             (f / "link.svg").c_str());
                   },
                   {kGood, "-o", "FOLDER/link.svg"},
                   1,
                   "trace-plot: ",
                   [](const Folder& f) {
                     EXPECT_TRUE(S_ISLNK(StatOf(f / "link.svg").st_mode));
                     EXPECT_EQ(f.Names(), std::vector<std::string>{"link.svg"});
                   }},
        OutputCase{
            "AFolderIsRefused",
            [](const Folder& f) { mkdir((f / "dir.svg").c_str(), 0755); },
            {kGood, "-o", "FOLDER/dir.svg"},
            1,
            "trace-plot: ",
            [](const Folder& f) {
              EXPECT_TRUE(S_ISDIR(StatOf(f / "dir.svg").st_mode));
            }},
        // A regular file keeps its mode, and as root its owner too.
        OutputCase{"ARegularFileKeepsItsMode",
                   [](const Folder& f) {
                     Write(f / "out.svg", "earlier");
                     chmod((f / "out.svg").c_str(), 0600);
                   },
                   {kGood, "-o", "FOLDER/out.svg"},
                   0,
                   "",
                   [](const Folder& f) {
                     EXPECT_EQ(StatOf(f / "out.svg").st_mode & 07777, 0600u);
                     EXPECT_TRUE(IsPicture(ReadFile(f / "out.svg")));
                     EXPECT_EQ(f.Names(), std::vector<std::string>{"out.svg"});
                   }},
        OutputCase{"ARegularFileOfAnotherUserKeepsItsOwner",
                   [](const Folder& f) {
                     Write(f / "out.svg", "earlier");
                     chown((f / "out.svg").c_str(), 65534, 65534);
                   },
                   {kGood, "-o", "FOLDER/out.svg"},
                   0,
                   "",
                   [](const Folder& f) {
                     EXPECT_EQ(StatOf(f / "out.svg").st_uid, 65534u);
                     EXPECT_EQ(StatOf(f / "out.svg").st_gid, 65534u);
                     EXPECT_TRUE(IsPicture(ReadFile(f / "out.svg")));
                   },
                   true},
        OutputCase{"ANewFileHasTheModeOfANewFile",
                   nullptr,
                   {kGood, "-o", "FOLDER/new.svg"},
                   0,
                   "",
                   [](const Folder& f) {
                     const mode_t mask = umask(0);
                     umask(mask);
                     EXPECT_EQ(StatOf(f / "new.svg").st_mode & 07777,
                               0666 & ~mask);
                   }},
        // The longest name a folder takes: the file beside it must fit too.
        OutputCase{"TheLongestName",
                   nullptr,
                   {kGood, "-o", "FOLDER/" + std::string(251, 'n') + ".svg"},
                   0,
                   "",
                   [](const Folder& f) {
                     EXPECT_EQ(f.Names(), std::vector<std::string>{
                                              std::string(251, 'n') + ".svg"});
                   }},
        // --output=FILE names FILE, not =FILE.
        OutputCase{"LongOptionWithItsValue",
                   nullptr,
                   {kGood, "--output=FOLDER/out.svg"},
                   0,
                   "",
                   [](const Folder& f) {
                     EXPECT_EQ(f.Names(), std::vector<std::string>{"out.svg"});
                     EXPECT_TRUE(IsPicture(ReadFile(f / "out.svg")));
                   }},
        // An input named as the output, by any name, is not overwritten.
        OutputCase{
            "AnInputAsTheOutput",
            [](const Folder& f) { Write(f / "same.txt", ReadFile(kGood)); },
            {"FOLDER/same.txt", "-o", "FOLDER/same.txt"},
            2,
            "trace-plot: ",
            [](const Folder& f) {
              EXPECT_EQ(ReadFile(f / "same.txt"), ReadFile(kGood));
            }},
        OutputCase{"AnInputAsTheOutputByAnotherName",
                   [](const Folder& f) {
                     Write(f / "same.txt", ReadFile(kGood));
                     mkdir((f / "sub").c_str(), 0755);
                   },
                   {kGood, "FOLDER/sub/../same.txt", "-o", "FOLDER/same.txt"},
                   2,
                   "trace-plot: ",
                   [](const Folder& f) {
                     EXPECT_EQ(ReadFile(f / "same.txt"), ReadFile(kGood));
                   }},
        OutputCase{"AnInputAsTheOutputThroughAHardLink",
                   [](const Folder& f) {
                     Write(f / "same.txt", ReadFile(kGood));
                     link((f / "same.txt").c_str(), (f / "other.txt").c_str());
                   },
                   {"FOLDER/other.txt", "-o", "FOLDER/same.txt"},
                   2,
                   "trace-plot: ",
                   [](const Folder& f) {
                     EXPECT_EQ(ReadFile(f / "same.txt"), ReadFile(kGood));
                   }},
        OutputCase{"AnInputAsTheOutputThroughASymbolicLink",
                   [](const Folder& f) {
                     Write(f / "same.txt", ReadFile(kGood));
                     symlink((f / "same.txt").c_str(),
                             (f / "link.svg").c_str());
                   },
                   {"FOLDER/same.txt", "-o", "FOLDER/link.svg"},
                   2,
                   "trace-plot: ",
                   [](const Folder& f) {
                     EXPECT_EQ(ReadFile(f / "same.txt"), ReadFile(kGood));
                   }},
        // Written into, from the start: a longer file is cut to the picture.
        OutputCase{"ALongerFileIsCutToThePicture",
                   [](const Folder& f) {
                     Write(f / "out.svg", std::string(1 << 20, '\x01'));
                   },
                   {kGood, "-o", "FOLDER/out.svg"},
                   0,
                   "",
                   [](const Folder& f) {
                     const std::string svg = ReadFile(f / "out.svg");
                     EXPECT_TRUE(IsPicture(svg));
                     EXPECT_EQ(svg.find('\x01'), std::string::npos);
                     EXPECT_EQ(svg.size() - svg.rfind("</svg>\n"), 7u);
                   }},
        OutputCase{"HardLinksStay",
                   [](const Folder& f) {
                     Write(f / "out.svg", "earlier");
                     link((f / "out.svg").c_str(), (f / "other.svg").c_str());
                   },
                   {kGood, "-o", "FOLDER/out.svg"},
                   0,
                   "",
                   [](const Folder& f) {
                     EXPECT_EQ(StatOf(f / "out.svg").st_ino,
                               StatOf(f / "other.svg").st_ino);
                     EXPECT_EQ(StatOf(f / "out.svg").st_nlink, 2u);
                     EXPECT_TRUE(IsPicture(ReadFile(f / "other.svg")));
                   }},
        // A file with an access list and an attribute keeps both, and the
        // mode bits that the list's mask shows.
        WithAcl(OutputCase{
            "AnAclAndAnAttributeStay",
            [](const Folder& f) {
              Write(f / "out.svg", "earlier");
              chmod((f / "out.svg").c_str(), 0640);
              SetAcl({"-m", "u:65534:rw", f / "out.svg"});
              EXPECT_EQ(setxattr((f / "out.svg").c_str(), "user.origin", "kept",
                                 4, 0),
                        0);
            },
            {kGood, "-o", "FOLDER/out.svg"},
            0,
            "",
            [](const Folder& f) {
              EXPECT_EQ(StatOf(f / "out.svg").st_mode & 07777, 0660u);
              EXPECT_EQ(AclOf(f / "out.svg"),
                        "user::rw-\nuser:65534:rw-\ngroup::r--\nmask::rw-\n"
                        "other::---\n\n");
              char value[8] = {};
              EXPECT_EQ(getxattr((f / "out.svg").c_str(), "user.origin", value,
                                 sizeof value),
                        4);
              EXPECT_STREQ(value, "kept");
              EXPECT_TRUE(IsPicture(ReadFile(f / "out.svg")));
            }}),
        // The same list lets an ordinary account write root's file, in a
        // folder where it may make nothing.
        AsNobody(WithAcl(OutputCase{
            "AnAclLetsAnOrdinaryAccountWriteIt",
            [](const Folder& f) {
              Write(f / "out.svg", "earlier");
              chmod((f / "out.svg").c_str(), 0640);
              SetAcl({"-m", "u:65534:rw", f / "out.svg"});
            },
            {"-o", "FOLDER/out.svg"},
            0,
            "",
            [](const Folder& f) {
              EXPECT_EQ(StatOf(f / "out.svg").st_uid, 0u);
              EXPECT_EQ(StatOf(f / "out.svg").st_mode & 07777, 0660u);
              EXPECT_EQ(AclOf(f / "out.svg"),
                        "user::rw-\nuser:65534:rw-\ngroup::r--\nmask::rw-\n"
                        "other::---\n\n");
              EXPECT_TRUE(IsPicture(ReadFile(f / "out.svg")));
              EXPECT_EQ(f.Names(), std::vector<std::string>{"out.svg"});
            }})),
        // A new file in a folder with a default list gets what > gives.
        WithAcl(OutputCase{
            "ANewFileGetsTheFoldersDefaultAclAsTheShellGivesIt",
            [](const Folder& f) {
              SetAcl({"-d", "-m", "u:65534:rw", f.path()});
            },
            {kGood, "-o", "FOLDER/new.svg"},
            0,
            "",
            [](const Folder& f) {
              const struct stat shell = MadeByTheShell(f / "shell.svg");
              EXPECT_EQ(StatOf(f / "new.svg").st_mode, shell.st_mode);
              EXPECT_EQ(AclOf(f / "new.svg"), AclOf(f / "shell.svg"));
              EXPECT_NE(AclOf(f / "new.svg").find("mask::rw-"),
                        std::string::npos);
            }}),
        // The kernel decides, as for >: a file the account may not write is
        // refused and stays root's; one it may write is written, in a folder
        // it may not write, and stays root's too.
        AsNobody(OutputCase{"AFileAnOrdinaryAccountMayNotWriteIsRefused",
                            [](const Folder& f) {
                              chmod(f.path().c_str(), 0777);
                              Write(f / "r.svg", "R\n");
                              chmod((f / "r.svg").c_str(), 0644);
                            },
                            {"-o", "FOLDER/r.svg"},
                            1,
                            "trace-plot: FOLDER/r.svg: Permission denied\n",
                            [](const Folder& f) {
                              EXPECT_EQ(ReadFile(f / "r.svg"), "R\n");
                              EXPECT_EQ(StatOf(f / "r.svg").st_uid, 0u);
                              EXPECT_EQ(StatOf(f / "r.svg").st_mode & 07777,
                                        0644u);
                              EXPECT_EQ(f.Names(),
                                        std::vector<std::string>{"r.svg"});
                            }}),
        AsNobody(OutputCase{"AFileAnOrdinaryAccountMayWriteIsWritten",
                            [](const Folder& f) {
                              Write(f / "w.svg", "earlier");
                              chmod((f / "w.svg").c_str(), 0666);
                            },
                            {"-o", "FOLDER/w.svg"},
                            0,
                            "",
                            [](const Folder& f) {
                              EXPECT_TRUE(IsPicture(ReadFile(f / "w.svg")));
                              EXPECT_EQ(StatOf(f / "w.svg").st_uid, 0u);
                              EXPECT_EQ(StatOf(f / "w.svg").st_mode & 07777,
                                        0666u);
                            }}),
        AsNobody(OutputCase{
            "ANewFileWhereAnOrdinaryAccountMayMakeNoneIsRefused",
            nullptr,
            {"-o", "FOLDER/new.svg"},
            1,
            "trace-plot: FOLDER/new.svg: Permission denied\n",
            [](const Folder& f) { EXPECT_EQ(f.Names().size(), 0u); }}),
        // A link that leads nowhere yet, in a folder that exists, makes its
        // target, as > does.
        OutputCase{"ADanglingLinkIntoAFolderMakesItsTarget",
                   [](const Folder& f) {
                     symlink((f / "real.svg").c_str(),
                             (f / "link.svg").c_str());
                   },
                   {kGood, "-o", "FOLDER/link.svg"},
                   0,
                   "",
                   [](const Folder& f) {
                     EXPECT_TRUE(S_ISLNK(StatOf(f / "link.svg").st_mode));
                     EXPECT_TRUE(IsPicture(ReadFile(f / "real.svg")));
                   }},
        // The clash is judged on what was opened, once every input is read:
        // a name made a link to an input while one is still being read.
        Script(
            "ANameMadeALinkToAnInputMeanwhile",
            [](const Folder& f) {
              Write(f / "victim.txt", ReadFile(kGood));
              Write(f / "out.svg", "earlier");
              mkfifo((f / "slow").c_str(), 0600);
            },
            // The FIFO opens once the program reads it, the first input
            // read and the names checked; then the link is made.
            "timeout 20 \"$2\" \"$0/victim.txt\" \"$0/slow\" -o "
            "\"$0/out.svg\" & timeout 20 sh -c 'exec 3>\"$0/slow\"; "
            "ln -sfn victim.txt \"$0/out.svg\"; cat \"$1\" >&3' \"$0\" "
            "\"$1\"; wait $!",
            2,
            "trace-plot: FOLDER/victim.txt is also the picture's file, "
            "FOLDER/out.svg; the picture would replace it\n",
            [](const Folder& f) {
              EXPECT_EQ(ReadFile(f / "victim.txt"), ReadFile(kGood));
            }),
        // A pipe or a FIFO that is an input is refused at once.
        Script("StandardInputAPipeAsTheOutput", nullptr,
               "cat \"$1\" | timeout 20 \"$2\" - \"$1\" -o /dev/stdin", 2,
               "trace-plot: standard input: input file is output file\n",
               kNothing),
        Script(
            "AFifoThatIsAnInputAsTheOutput",
            [](const Folder& f) { mkfifo((f / "f").c_str(), 0600); },
            "timeout 20 sh -c 'cat \"$0\" > \"$1\"' \"$1\" \"$0/f\" & "
            "timeout 20 \"$2\" \"$0/f\" -o \"$0/f\"",
            2, "trace-plot: FOLDER/f: input file is output file\n",
            [](const Folder& f) {
              EXPECT_TRUE(S_ISFIFO(StatOf(f / "f").st_mode));
            }),
        Script(
            "AFifoThatIsAnInputAsTheOutputThroughALink",
            [](const Folder& f) {
              mkfifo((f / "f").c_str(), 0600);
              symlink("f", (f / "link.svg").c_str());
            },
            "timeout 20 sh -c 'cat \"$0\" > \"$1\"' \"$1\" \"$0/f\" & "
            "timeout 20 \"$2\" \"$0/f\" -o \"$0/link.svg\"",
            2, "trace-plot: FOLDER/f: input file is output file\n", kNothing),
        // A FIFO that is no input waits for its reader, as with >, whether
        // the reader comes first or later.
        Script(
            "AFifoWhoseReaderComesLater",
            [](const Folder& f) { mkfifo((f / "f").c_str(), 0600); },
            // The reader opens once trace-plot waits for one, or has ended.
            "\"$2\" \"$1\" -o \"$0/f\" & p=$!; "
            "while kill -0 $p 2>/dev/null && "
            "! grep -q partner /proc/$p/wchan 2>/dev/null; do sleep 0.01; "
            "done; "
            "timeout 20 sh -c 'cat < \"$0\" > \"$1\"' \"$0/f\" "
            "\"$0/copy.svg\"; wait $p",
            0, "",
            [](const Folder& f) {
              EXPECT_TRUE(IsPicture(ReadFile(f / "copy.svg")));
            }),
        // Standard output that is an input is refused, as cat refuses it, in
        // every mode and by every name.
        Script(
            "StandardOutputIsAnInput",
            [](const Folder& f) { Write(f / "in.txt", ReadFile(kGood)); },
            "timeout 20 \"$2\" \"$0/in.txt\" 1<>\"$0/in.txt\"", 2,
            "trace-plot: FOLDER/in.txt is also standard output; what is "
            "written there would replace it\n",
            [](const Folder& f) {
              EXPECT_EQ(ReadFile(f / "in.txt"), ReadFile(kGood));
            }),
        Script(
            "StandardOutputAppendedToIsAnInput",
            [](const Folder& f) { Write(f / "in.txt", ReadFile(kGood)); },
            "timeout 20 \"$2\" \"$0/in.txt\" >>\"$0/in.txt\"", 2,
            "trace-plot: FOLDER/in.txt: input file is output file\n",
            [](const Folder& f) {
              EXPECT_EQ(ReadFile(f / "in.txt"), ReadFile(kGood));
            }),
        // With standard output closed, the picture's file is not taken for
        // it: cut to the picture, which is whole.
        Script(
            "StandardOutputClosedAndAPictureFile",
            [](const Folder& f) {
              Write(f / "big.svg", std::string(400000, 'x'));
            },
            "timeout 20 \"$2\" \"$1\" -o \"$0/big.svg\" >&-", 0, "",
            [](const Folder& f) {
              const std::string svg = ReadFile(f / "big.svg");
              EXPECT_TRUE(IsPicture(svg));
              EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
            }),
        Script(
            "StandardOutputClosedAndAFifoPicture",
            [](const Folder& f) { mkfifo((f / "p").c_str(), 0600); },
            "timeout 20 cat \"$0/p\" > \"$0/got.svg\" & "
            "timeout 20 \"$2\" \"$1\" \"$1\" -o \"$0/p\" >&- && wait $!",
            0, "",
            [](const Folder& f) {
              const std::string svg = ReadFile(f / "got.svg");
              EXPECT_TRUE(IsPicture(svg));
              EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
            }),
        // With standard input closed, the first input is not taken for it.
        Script("StandardInputClosedIsNoInput", nullptr,
               "timeout 20 \"$2\" --stats \"$1\" - <&-", 1,
               "trace-plot: standard input: Bad file descriptor\n", kNothing),
        Script(
            "StandardInputClosedWithAPicture",
            [](const Folder& f) { Write(f / "out.svg", "earlier"); },
            "timeout 20 \"$2\" \"$1\" - -o \"$0/out.svg\" <&-", 1,
            "trace-plot: standard input: Bad file descriptor\n",
            [](const Folder& f) {
              EXPECT_EQ(ReadFile(f / "out.svg"), "earlier");
            }),
        Script(
            "DevStdoutIsAnInput",
            [](const Folder& f) { Write(f / "in.txt", ReadFile(kGood)); },
            "timeout 20 \"$2\" \"$0/in.txt\" -o /dev/stdout "
            "1<>\"$0/in.txt\"",
            2,
            "trace-plot: FOLDER/in.txt is also the picture's file, "
            "/dev/stdout; the picture would replace it\n",
            [](const Folder& f) {
              EXPECT_EQ(ReadFile(f / "in.txt"), ReadFile(kGood));
            }),
        Script(
            "StatsToAStandardOutputThatIsAnInput",
            [](const Folder& f) { Write(f / "in.txt", ReadFile(kGood)); },
            "timeout 20 \"$2\" --stats \"$1\" \"$0/in.txt\" "
            "1<>\"$0/in.txt\"",
            2,
            "trace-plot: FOLDER/in.txt is also standard output; what is "
            "written there would replace it\n",
            [](const Folder& f) {
              EXPECT_EQ(ReadFile(f / "in.txt"), ReadFile(kGood));
            }),
        Script(
            "SummaryToAStandardOutputThatIsTheModel",
            [](const Folder& f) {
              Write(f / "m.tsv",
                    ReadFile(TRACE_PLOT_FIXTURES "/levels-root-nice0.tsv"));
            },
            "timeout 20 \"$2\" --summary --model \"$0/m.tsv\" \"$1\" "
            "1<>\"$0/m.tsv\"",
            2,
            "trace-plot: FOLDER/m.tsv is also standard output; what is "
            "written there would replace it\n",
            [](const Folder& f) {
              EXPECT_EQ(ReadFile(f / "m.tsv"),
                        ReadFile(TRACE_PLOT_FIXTURES "/levels-root-nice0.tsv"));
            }),
        Script(
            "StandardInputAsStandardOutput",
            [](const Folder& f) { Write(f / "in.txt", ReadFile(kGood)); },
            "timeout 20 \"$2\" --summary <\"$0/in.txt\" 1<>\"$0/in.txt\"", 2,
            "trace-plot: standard input is also standard output; what is "
            "written there would replace it\n",
            [](const Folder& f) {
              EXPECT_EQ(ReadFile(f / "in.txt"), ReadFile(kGood));
            })),
    CaseName());

// Like /dev/stdout: a link to the standard output of the writer, which
// gets the picture; the link stays a link.
TEST(PictureTarget, ThroughALinkToStandardOutput) {
  Folder folder;
  ASSERT_EQ(symlink("/proc/self/fd/1", (folder / "stdout").c_str()), 0);
  RunOptions toFile;
  toFile.stdoutPath = folder / "captured.svg";
  const RunResult run =
      RunProgram({TRACE_PLOT, kGood, "-o", folder / "stdout"}, toFile);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(S_ISLNK(StatOf(folder / "stdout").st_mode));
  EXPECT_TRUE(IsPicture(ReadFile(folder / "captured.svg")));
}

// An ordinary user may write into /dev/null, though not beside it: nothing
// is made in /dev, and the device stays one.
TEST(PictureTarget, AnOrdinaryUserWritesIntoDevNull) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to become nobody";
  RunOptions fromGood;
  fromGood.stdinPath = kGood;  // opened before the user changes
  const RunResult run = RunProgram(
      AsOrdinaryAccount({"sh", "-c", "exec \"$0\" -o /dev/null", TRACE_PLOT}),
      fromGood);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(S_ISCHR(StatOf("/dev/null").st_mode));
}

// The same file through standard input.
TEST(PictureTarget, StandardInputAsTheOutputIsRefused) {
  Folder folder;
  Write(folder / "same.txt", ReadFile(kGood));
  RunOptions options;
  options.stdinPath = folder / "same.txt";
  const RunResult run =
      RunProgram({TRACE_PLOT, "-o", folder / "same.txt"}, options);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err.rfind("trace-plot: standard input is also the picture's "
                          "file",
                          0),
            0u)
      << run.err;
  EXPECT_EQ(ReadFile(folder / "same.txt"), ReadFile(kGood));
}

// A FIFO is written into, and its reader gets the picture. Each side is
// bounded, the opening of the FIFO included, so that neither waits for
// ever on the other.
TEST(PictureTarget, AFifosReaderGetsThePicture) {
  Folder folder;
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  const pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    execlp("timeout", "timeout", "30", "sh", "-c", "cat < \"$0\" > \"$1\"",
           (folder / "fifo").c_str(), (folder / "copy.svg").c_str(),
           (char*)nullptr);
    _exit(127);
  }
  const RunResult run =
      RunProgram({"timeout", "30", TRACE_PLOT, kGood, "-o", folder / "fifo"});
  int status = 0;
  waitpid(reader, &status, 0);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(S_ISFIFO(StatOf(folder / "fifo").st_mode));
  EXPECT_TRUE(IsPicture(ReadFile(folder / "copy.svg")));
}

// script, run by sh as root in a mount namespace of its own with the folder,
// trace-plot and a good report as $1 to $3; exit 77 says a mount it needs
// could not be made.
RunResult InPrivateMounts(const std::string& script, const Folder& folder) {
  return RunProgram({"unshare", "--mount", "--propagation", "private", "sh",
                     "-c", script, "sh", folder.path(), TRACE_PLOT, kGood});
}

bool NoPrivateMounts(const RunResult& run) {
  return run.exitCode == 77 || run.err.find("unshare") != std::string::npos;
}
// Device nodes of our own, in a private mount namespace over a tmpfs, so
// that the machine's own /dev is never touched: a null device stays one, a
// full one fails as a full disk, and a full disk cuts the file, as the
// shell's > would, and leaves nothing else behind.
TEST(PictureTarget, DevicesAreWrittenIntoNeverReplaced) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to make device nodes";
  Folder folder;
  const std::string script =
      "set -u; d=$1; plot=$2; good=$3\n"
      "mount -t tmpfs -o size=16k none \"$d\" || exit 77\n"
      "mknod \"$d/null\" c 1 3 && mknod \"$d/full\" c 1 7 || exit 77\n"
      "\"$plot\" \"$good\" -o \"$d/null\"; echo \"null $? $(stat -c %F "
      "\"$d/null\")\"\n"
      "\"$plot\" \"$good\" -o \"$d/full\" 2>&1; echo \"full $? $(stat -c %F "
      "\"$d/full\")\"\n"
      "head -c 12288 /dev/zero > \"$d/filler\"\n"
      "printf earlier > \"$d/out.svg\"\n"
      "\"$plot\" \"$good\" -o \"$d/out.svg\" 2>&1; echo \"disk $? $(tail "
      "-c 7 \"$d/out.svg\" | grep -q '</svg>' && echo whole || echo cut) "
      "$(ls -A \"$d\" | tr '\\n' ' ')\"\n";
  const RunResult run = InPrivateMounts(script, folder);
  if (NoPrivateMounts(run)) {
    GTEST_SKIP() << "no private mount namespace here: " << run.err;
  }
  EXPECT_EQ(run.out,
            "null 0 character special file\n"
            "trace-plot: " +
                folder.path() +
                "/full: No space left on device\n"
                "full 1 character special file\n"
                "trace-plot: " +
                folder.path() +
                "/out.svg: No space left on device\n"
                "disk 1 cut filler full null out.svg \n");
}

// Two fresh file systems number their first files alike: the output that
// shares an input's inode number on another device is no input.
TEST(PictureTarget, AnInodeNumberOnAnotherDeviceIsNoInput) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to mount";
  Folder folder;
  const std::string script =
      "set -u; d=$1; plot=$2; good=$3; mkdir \"$d/a\" \"$d/b\"\n"
      "mount -t tmpfs none \"$d/a\" && mount -t tmpfs none \"$d/b\" || "
      "exit 77\n"
      "cp \"$good\" \"$d/a/r.txt\" && printf earlier > \"$d/b/o.svg\"\n"
      "[ \"$(stat -c %i \"$d/a/r.txt\")\" = \"$(stat -c %i \"$d/b/o.svg\")\" ] "
      "|| exit 78\n"
      "\"$plot\" \"$d/a/r.txt\" -o \"$d/b/o.svg\"; echo \"status $? "
      "$(tail -c 7 \"$d/b/o.svg\")\"\n";
  const RunResult run = InPrivateMounts(script, folder);
  if (NoPrivateMounts(run)) {
    GTEST_SKIP() << "no private mount namespace here: " << run.err;
  }
  ASSERT_NE(run.exitCode, 78) << "the two first files differ in inode here";
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "status 0 </svg>\n");
}

// The picture is written into its target and nowhere else: no file is made
// beside it, renamed or removed, so none can be left behind.
TEST(PictureTarget, NothingButTheTargetIsOpenedToWrite) {
  if (RunProgram({"strace", "-V"}).exitCode != 0) {
    GTEST_SKIP() << "strace is not installed (Debian: strace)";
  }
  Folder folder;
  Write(folder / "out.svg", "earlier");
  // With -y every descriptor is shown with its path, so that each call in
  // the folder names it (a sanitizer's files elsewhere are not ours).
  const RunResult run = RunProgram(
      {"strace", "-f", "-y", "-e",
       "trace=open,openat,openat2,creat,rename,renameat,renameat2,link,"
       "linkat,unlink,unlinkat,symlink,symlinkat,mknod,mknodat",
       TRACE_PLOT, kGood, "-o", folder / "out.svg"},
      UnderStrace());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::istringstream calls(run.err);
  std::string call;
  int opened = 0;
  while (std::getline(calls, call)) {
    if (call.find(folder.path()) == std::string::npos) continue;
    if (call.find("O_WRONLY") != std::string::npos ||
        call.find("O_RDWR") != std::string::npos ||
        call.find("O_CREAT") != std::string::npos) {
      EXPECT_NE(call.find("\"" + folder / "out.svg" + "\""), std::string::npos)
          << call;
      ++opened;
    }
    for (const char* changes :
         {"rename", "link(", "linkat(", "unlink", "mknod", "creat("}) {
      EXPECT_EQ(call.find(changes), std::string::npos) << call;
    }
  }
  EXPECT_EQ(opened, 1) << run.err;
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.svg"});
  EXPECT_TRUE(IsPicture(ReadFile(folder / "out.svg")));
}

// Without /proc, in a private mount namespace with an empty tmpfs over it:
// a FIFO that is an input is still refused at once, and one that is not
// still gets its picture to a reader that comes later.
TEST(PictureTarget, FifosWithoutProc) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to mount";
  if (BuiltWithASanitizer()) {
    GTEST_SKIP() << "a sanitizer's runtime needs /proc, for its options too";
  }
  Folder folder;
  const std::string script =
      "d=$1; plot=$2; good=$3\n"
      // Standing in the real /proc, it is still reached once covered.
      "cd /proc || exit 77\n"
      "mount -t tmpfs -o size=4k none /proc || exit 77\n"
      "mkfifo \"$d/in\" \"$d/out\"\n"
      "timeout 20 sh -c 'cat \"$0\" > \"$1\"' \"$good\" \"$d/in\" &\n"
      "timeout 20 \"$plot\" \"$d/in\" -o \"$d/in\" 2>/dev/null; echo \"in "
      "$?\"\n"
      "\"$plot\" \"$good\" -o \"$d/out\" & p=$!\n"
      // Waiting for trace-plot to wait for a reader.
      "while kill -0 $p 2>/dev/null && "
      "! grep -q partner $p/wchan 2>/dev/null; do sleep 0.01; done\n"
      "timeout 20 sh -c 'cat < \"$0\" > \"$1\"' \"$d/out\" \"$d/copy.svg\"\n"
      "wait $p; echo \"out $?\"\n"
      "tail -c 7 \"$d/copy.svg\"\n";
  const RunResult run = InPrivateMounts(script, folder);
  if (NoPrivateMounts(run)) {
    GTEST_SKIP() << "no private mount namespace here: " << run.err;
  }
  EXPECT_EQ(run.out, "in 2\nout 0\n</svg>\n") << run.err;
}

// Killed at its first write, by strace, once the target is open: the target
// is all there is in the folder, as after the shell's >.
TEST(PictureTarget, ATermSignalWhileWritingLeavesNothingElse) {
  if (RunProgram({"strace", "-V"}).exitCode != 0) {
    GTEST_SKIP() << "strace is not installed (Debian: strace)";
  }
  if (BuiltWithASanitizer()) {
    GTEST_SKIP() << "a sanitizer's runtime writes to pipes of its own, and "
                    "the first of those writes would take the signal";
  }
  Folder folder;
  const std::string script =
      "cd \"$0\" || exit 1\n"
      "strace -qq -f -o /dev/null -e trace=write "
      "-e inject=write:signal=TERM:when=1 \"$2\" \"$1\" -o out.svg\n"
      "echo \"$? $(ls -A | tr '\\n' ' ')\"\n";
  const RunResult run = RunProgram(
      {"sh", "-c", script, folder.path(), kGood, TRACE_PLOT}, UnderStrace());
  EXPECT_EQ(run.out, "143 out.svg \n") << run.err;
}

// Out of memory, in every mode: one line, exit status 1, and an earlier
// picture untouched. The limit of address space lies between the least that
// lets the program start (its usage text) and the least that the case needs,
// both found by halving; FULL/ stands for a full run's report.
struct MemoryCase {
  const char* name;
  std::vector<std::string> args;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

class OutOfMemory : public ::testing::TestWithParam<MemoryCase> {};

// The least limit, in KiB, under which the command ends with 0, or 0 where
// not even 1 GiB will do.
long LeastMemory(const std::vector<std::string>& command) {
  const auto fits = [&](long kib) {
    std::vector<std::string> limited = {"prlimit",
                                        "--as=" + std::to_string(kib * 1024)};
    limited.insert(limited.end(), command.begin(), command.end());
    return RunProgram(limited).exitCode == 0;
  };
  long low = 1024, high = 1024 * 1024;
  if (!fits(high)) return 0;
  while (high - low > 4) {
    const long middle = (low + high) / 2;
    (fits(middle) ? high : low) = middle;
  }
  return high;
}

// The large report of a Windows run, unpacked as the folder's full.txt.
bool UnpackFullReport(const Folder& folder) {
  RunOptions unpack;
  unpack.stdoutPath = folder / "full.txt";
  return RunProgram({"gzip", "-dc", TRACE_PLOT_FIXTURES "/windows-run.txt.gz"},
                    unpack)
             .exitCode == 0;
}

// What trace-plot needs to start with the command's arguments: the least
// limit under which it answers -h with them, so that their room on the
// stack counts (below it, the C++ runtime cannot set aside its memory for
// exceptions, and a run short of memory aborts); 0 where it does not start
// in 1 GiB of address space.
long StartingMemory(std::vector<std::string> command) {
  command.insert(command.begin() + 1, "-h");
  return LeastMemory(command);
}

TEST_P(OutOfMemory, IsOneLineAndExitStatusOne) {
  Folder folder;
  ASSERT_TRUE(UnpackFullReport(folder));
  std::vector<std::string> command = {TRACE_PLOT};
  for (std::string arg : GetParam().args) {
    if (arg == "FULL/") arg = folder / "full.txt";
    command.push_back(InFolder(folder, arg));
  }
  const long starts = StartingMemory(command);
  if (starts == 0) {
    GTEST_SKIP() << "the program does not start in 1 GiB of address space "
                    "(a sanitizer's build reserves more)";
  }
  Write(folder / "out.svg", "earlier");
  const long needs = LeastMemory(command);
  ASSERT_GT(needs - starts, 64) << starts << " KiB to start, " << needs;
  Write(folder / "out.svg", "earlier");
  std::vector<std::string> limited = {
      "prlimit", "--as=" + std::to_string((starts + needs) / 2 * 1024)};
  limited.insert(limited.end(), command.begin(), command.end());
  const RunResult run = RunProgram(limited);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "trace-plot: out of memory\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFile(folder / "out.svg"), "earlier");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, OutOfMemory,
    ::testing::Values(
        MemoryCase{"PictureToAFile", {"FULL/", "-o", "FOLDER/out.svg"}},
        MemoryCase{"PictureToStandardOutput", {"FULL/"}},
        MemoryCase{"Stats", {"--stats", "FULL/"}},
        MemoryCase{"Summary", {"--summary", "FULL/", "FULL/"}},
        MemoryCase{"SummaryWithAModel",
                   {"--summary", "--model",
                    TRACE_PLOT_FIXTURES "/levels-root-nice0.tsv", "FULL/"}}),
    CaseName());

// Over forty reports, at every address-space limit from where the program
// starts to where it no longer runs short: a success, or exit status 1 with
// the one line, never an abort, in every mode.
TEST_P(OutOfMemory, IsOneLineAtEveryLimitOverManyReports) {
  Folder folder;
  ASSERT_TRUE(UnpackFullReport(folder));
  std::vector<std::string> command = {TRACE_PLOT};
  int made = 0;
  for (std::string arg : GetParam().args) {
    if (arg != "FULL/") {
      command.push_back(InFolder(folder, arg));
      continue;
    }
    for (int i = 0; i < 40; ++i) {
      const std::string name = folder / ("r" + std::to_string(made++) + ".txt");
      ASSERT_EQ(link((folder / "full.txt").c_str(), name.c_str()), 0);
      command.push_back(name);
    }
  }
  const long starts = StartingMemory(command);
  if (starts == 0) {
    GTEST_SKIP() << "the program does not start in 1 GiB of address space "
                    "(a sanitizer's build reserves more)";
  }
  const long needs = LeastMemory(command);
  ASSERT_GT(needs, starts);
  int failed = 0;
  int succeeded = 0;
  constexpr int kSteps = 16;
  for (int step = 0; step <= kSteps; ++step) {
    const long kib = starts + (needs + 2048 - starts) * step / kSteps;
    std::vector<std::string> limited = {"prlimit",
                                        "--as=" + std::to_string(kib * 1024)};
    limited.insert(limited.end(), command.begin(), command.end());
    const RunResult run = RunProgram(limited);
    if (run.exitCode == 0) {
      EXPECT_EQ(run.err, "") << kib << " KiB";
      ++succeeded;
    } else {
      EXPECT_EQ(run.exitCode, 1) << kib << " KiB: " << run.err;
      EXPECT_EQ(run.err, "trace-plot: out of memory\n") << kib << " KiB";
      ++failed;
    }
  }
  // The sweep crossed the limit: some runs ran short, some did not.
  EXPECT_GT(failed, 0);
  EXPECT_GT(succeeded, 0);
}

TEST(Usage, ALostUsageTextIsAWriteError) {
  RunOptions toFull;
  toFull.stdoutPath = "/dev/full";
  const RunResult run = RunProgram({TRACE_PLOT, "-h"}, toFull);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "trace-plot: write error: No space left on device\n");
}

// Output that is lost ends with one line and exit status 1, in every mode.
struct LostOutput {
  const char* name;
  std::vector<std::string> args;
  RunOptions options;
  const char* err;
};

void PrintTo(const LostOutput& c, std::ostream* os) { *os << c.name; }

class TracePlotLosesOutput : public ::testing::TestWithParam<LostOutput> {};

TEST_P(TracePlotLosesOutput, FailsWithOneLine) {
  std::vector<std::string> command = {TRACE_PLOT};
  command.insert(command.end(), GetParam().args.begin(), GetParam().args.end());
  const RunResult run = RunProgram(command, GetParam().options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, GetParam().err);
}

RunOptions ToFull() {
  RunOptions options;
  options.stdoutPath = "/dev/full";
  return options;
}

RunOptions StdoutClosed() {
  RunOptions options;
  options.closeStdout = true;
  return options;
}

const char kFull[] = "trace-plot: write error: No space left on device\n";
const char kClosed[] = "trace-plot: write error: Bad file descriptor\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, TracePlotLosesOutput,
    ::testing::Values(
        LostOutput{"PictureToAFullDisk", {kGood}, ToFull(), kFull},
        LostOutput{"PictureToAClosedOutput", {kGood}, StdoutClosed(), kClosed},
        LostOutput{"StatsToAFullDisk", {"--stats", kGood}, ToFull(), kFull},
        LostOutput{"StatsToAClosedOutput",
                   {"--stats", kGood},
                   StdoutClosed(),
                   kClosed},
        LostOutput{"SummaryToAFullDisk", {"--summary", kGood}, ToFull(), kFull},
        LostOutput{"SummaryToAClosedOutput",
                   {"--summary", kGood},
                   StdoutClosed(),
                   kClosed},
        LostOutput{"UsageToAClosedOutput", {"--help"}, StdoutClosed(), kClosed},
        LostOutput{"PictureToAFullDevice",
                   {kGood, "-o", "/dev/full"},
                   {},
                   "trace-plot: /dev/full: No space left on device\n"}),
    CaseName());

// Inputs that cannot be read say why.
TEST(Inputs, AFolderOrAClosedStandardInputSaysWhy) {
  Folder folder;
  const RunResult dir = RunProgram({TRACE_PLOT, "--summary", folder.path()});
  EXPECT_EQ(dir.exitCode, 1);
  EXPECT_EQ(dir.err,
            "trace-plot: " + folder.path() + ": no report in this folder\n");
  const RunResult closed =
      RunProgram({"sh", "-c", "exec \"$0\" --summary <&-", TRACE_PLOT});
  EXPECT_EQ(closed.exitCode, 1);
  EXPECT_EQ(closed.err, "trace-plot: standard input: Bad file descriptor\n");
}

// The count of refusal messages is bounded: a stream of them ends at once.
TEST(Inputs, AnEndlessStreamOfRefusalMessagesIsRefusedAtTheEighth) {
  Folder folder;
  std::string messages;
  for (int i = 0; i < 200000; ++i) messages += kOracleRefusal + "\n";
  Write(folder / "many.txt", messages);
  RunOptions options;
  options.stdinPath = folder / "many.txt";
  const RunResult run = RunProgram({TRACE_PLOT, "--summary"}, options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "trace-plot: standard input:8: more refusal messages than the 7 "
            "workers\n");
}

// Names with tabs and line breaks cannot shift the columns or forge rows.
TEST(Stats, NamesAreEscapedSoThatEveryRowKeepsItsFields) {
  Folder folder;
  const std::string name = "a\tb\nc\\d\re.txt";
  Write(folder / name, ReadFile(kGood));
  const RunResult run =
      RunProgram({TRACE_PLOT, "--stats", folder / name, kGood});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::istringstream rows(run.out);
  std::string row;
  int count = 0;
  while (std::getline(rows, row)) {
    int tabs = 0;
    for (char c : row) tabs += c == '\t';
    EXPECT_EQ(tabs, 9) << row;
    if (count >= 1 && count <= 7) {
      EXPECT_EQ(row.rfind(folder.path() + "/a\\tb\\nc\\\\d\\re.txt\t", 0), 0u)
          << row;
    }
    ++count;
  }
  EXPECT_EQ(count, 1 + 7 + 7);
}

// A name from outside, as --stats' report column and every message that
// names it show it.
struct ShownName {
  const char* name;
  std::string file;
  std::string shown;
};

void PrintTo(const ShownName& c, std::ostream* os) { *os << c.name; }

class NameFromOutside : public ::testing::TestWithParam<ShownName> {};

TEST_P(NameFromOutside, IsEscapedInStatsAndInEveryMessage) {
  Folder folder;
  const std::string path = folder / GetParam().file;
  const std::string shown = folder.path() + "/" + GetParam().shown;
  Write(path, ReadFile(kGood));

  const RunResult stats = RunProgram({TRACE_PLOT, "--stats", path});
  ASSERT_EQ(stats.exitCode, 0) << stats.err;
  std::istringstream rows(stats.out);
  std::string row;
  std::getline(rows, row);  // the header
  int count = 0;
  while (std::getline(rows, row)) {
    EXPECT_EQ(row.rfind(shown + "\t", 0), 0u) << row;
    ++count;
  }
  EXPECT_EQ(count, 7);

  const RunResult clash = RunProgram({TRACE_PLOT, path, "-o", path});
  EXPECT_EQ(clash.err, "trace-plot: " + shown +
                           " is also the picture's file, " + shown +
                           "; the picture would replace it\n");
  const RunResult toStandardOutput = RunProgram(
      {"sh", "-c", "exec \"$0\" --summary \"$1\" 1<>\"$1\"", TRACE_PLOT, path});
  EXPECT_EQ(toStandardOutput.err, "trace-plot: " + shown +
                                      " is also standard output; what is "
                                      "written there would replace it\n");

  Write(path, "junk\n");
  const RunResult refused = RunProgram({TRACE_PLOT, "--summary", path});
  EXPECT_EQ(refused.err, "trace-plot: " + shown +
                             ":1: expected a line starting \"thread[\", got "
                             "\"junk\"\n");

  const RunResult noFolder =
      RunProgram({TRACE_PLOT, kGood, "-o", path + "/out.svg"});
  EXPECT_EQ(noFolder.err,
            "trace-plot: " + shown + "/out.svg: Not a directory\n");

  unlink(path.c_str());
  mkdir(path.c_str(), 0755);
  const RunResult folderRead = RunProgram({TRACE_PLOT, "--summary", path});
  EXPECT_EQ(folderRead.err,
            "trace-plot: " + shown + ": no report in this folder\n");
  const RunResult folderWritten = RunProgram({TRACE_PLOT, kGood, "-o", path});
  EXPECT_EQ(folderWritten.err, "trace-plot: " + shown + ": Is a directory\n");
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameFromOutside,
    ::testing::Values(
        ShownName{"TitleSequence", "\x1b]0;PWNED\x07.txt",
                  "\\x1b]0;PWNED\\x07.txt"},
        ShownName{"ClearScreenAndAStrayByte", "r\x1b[2J\xff.txt",
                  "r\\x1b[2J\\xff.txt"},
        ShownName{"Delete", "a\x7f.txt", "a\\x7f.txt"},
        ShownName{"C1Control",
                  "\xc2\x9b"
                  "2J.txt",
                  "\\xc2\\x9b2J.txt"},
        ShownName{"LineBreakAndTab", "a\nb\tc.txt", "a\\nb\\tc.txt"},
        ShownName{"Utf8StaysAsItIs", "caf\xc3\xa9.txt", "caf\xc3\xa9.txt"}),
    CaseName());

// Names that are no UTF-8, or no characters XML allows, still make a
// well-formed picture.
TEST(Picture, NamesThatAreNoUtf8MakeAWellFormedPicture) {
  Folder folder;
  std::vector<std::string> args = {TRACE_PLOT};
  for (const char* bytes : {"\xf8\x80\x80", "\xe0\x80\xbc", "\xed\xa0\x80",
                            "\xef\xbf\xbf", "\xf4\x90\x80\x80", "\x1b[31m"}) {
    const std::string path = folder / (std::string("r-") + bytes + ".txt");
    Write(path, ReadFile(kGood));
    args.push_back(path);
  }
  args.push_back("-o");
  args.push_back(folder / "out.svg");
  const RunResult run = RunProgram(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const RunResult lint = RunProgram({"xmllint", "--noout", folder / "out.svg"});
  EXPECT_EQ(lint.exitCode, 0) << lint.err;
  EXPECT_NE(ReadFile(folder / "out.svg").find("r-\xef\xbf\xbd"),
            std::string::npos);
}

}  // namespace
