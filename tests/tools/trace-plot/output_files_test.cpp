// SPDX-License-Identifier: MIT
// trace-plot's picture written as the shell's > would write it: through
// links, into what is there with its mode, owner and access list, never over
// one of its inputs or standard output, into devices and FIFOs; nothing it
// was not asked to write is replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "case_name.h"
#include "folder.h"
#include "privilege.h"
#include "read_file.h"
#include "subprocess.h"
#include "trace_plot_expect.h"

namespace {

struct stat StatOf(const std::string& path) {
  struct stat info = {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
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

}  // namespace
