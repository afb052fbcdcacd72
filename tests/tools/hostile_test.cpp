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
               "trace-plot: standard input is also the picture's file, "
               "/dev/stdin; the picture would replace it\n",
               kNothing),
        Script(
            "AFifoThatIsAnInputAsTheOutput",
            [](const Folder& f) { mkfifo((f / "f").c_str(), 0600); },
            "timeout 20 sh -c 'cat \"$0\" > \"$1\"' \"$1\" \"$0/f\" & "
            "timeout 20 \"$2\" \"$0/f\" -o \"$0/f\"",
            2,
            "trace-plot: FOLDER/f is also the picture's file, FOLDER/f; "
            "the picture would replace it\n",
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
            2,
            "trace-plot: FOLDER/f is also the picture's file, "
            "FOLDER/link.svg; the picture would replace it\n",
            kNothing),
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
            "trace-plot: FOLDER/in.txt is also standard output; what is "
            "written there would replace it\n",
            [](const Folder& f) {
              EXPECT_EQ(ReadFile(f / "in.txt"), ReadFile(kGood));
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

// A FIFO is written into, and its reader gets the picture.
TEST(PictureTarget, AFifosReaderGetsThePicture) {
  Folder folder;
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  const pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    execlp("sh", "sh", "-c",
           ("timeout 30 cat < '" + folder / "fifo" + "' > '" +
            folder / "copy.svg" + "'")
               .c_str(),
           (char*)nullptr);
    _exit(127);
  }
  const RunResult run = RunProgram({TRACE_PLOT, kGood, "-o", folder / "fifo"});
  int status = 0;
  waitpid(reader, &status, 0);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(S_ISFIFO(StatOf(folder / "fifo").st_mode));
  EXPECT_TRUE(IsPicture(ReadFile(folder / "copy.svg")));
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
  const RunResult run =
      RunProgram({"unshare", "--mount", "--propagation", "private", "sh", "-c",
                  script, "sh", folder.path(), TRACE_PLOT, kGood});
  if (run.exitCode == 77 || run.err.find("unshare") != std::string::npos) {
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

// The picture is written into its target and nowhere else: no file is made
// beside it, renamed or removed, so none can be left behind.
TEST(PictureTarget, NothingButTheTargetIsOpenedToWrite) {
  if (RunProgram({"strace", "-V"}).exitCode != 0) {
    GTEST_SKIP() << "strace is not installed (Debian: strace)";
  }
  Folder folder;
  Write(folder / "out.svg", "earlier");
  const RunResult run = RunProgram(
      {"strace", "-f", "-e",
       "trace=open,openat,openat2,creat,rename,renameat,renameat2,link,"
       "linkat,unlink,unlinkat,symlink,symlinkat,mknod,mknodat",
       TRACE_PLOT, kGood, "-o", folder / "out.svg"},
      UnderStrace());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::istringstream calls(run.err);
  std::string call;
  int opened = 0;
  while (std::getline(calls, call)) {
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

TEST(Usage, ALostUsageTextIsAWriteError) {
  RunOptions toFull;
  toFull.stdoutPath = "/dev/full";
  const RunResult run = RunProgram({TRACE_PLOT, "-h"}, toFull);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "trace-plot: write error: No space left on device\n");
}

// Inputs that cannot be read say why.
TEST(Inputs, AFolderOrAClosedStandardInputSaysWhy) {
  Folder folder;
  const RunResult dir = RunProgram({TRACE_PLOT, "--summary", folder.path()});
  EXPECT_EQ(dir.exitCode, 1);
  EXPECT_EQ(dir.err, "trace-plot: " + folder.path() + ": Is a directory\n");
  const RunResult closed =
      RunProgram({"sh", "-c", "exec \"$0\" --summary <&-", TRACE_PLOT});
  EXPECT_EQ(closed.exitCode, 1);
  EXPECT_EQ(closed.err, "trace-plot: standard input: Bad file descriptor\n");
}

// The count of refusal messages is bounded: a stream of them ends at once.
TEST(Inputs, AnEndlessStreamOfRefusalMessagesIsRefusedAtTheEighth) {
  Folder folder;
  std::string messages;
  for (int i = 0; i < 200000; ++i) messages += "what?????????????????????\n";
  Write(folder / "many.txt", messages);
  RunOptions options;
  options.stdinPath = folder / "many.txt";
  const RunResult run = RunProgram({TRACE_PLOT, "--summary"}, options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "standard input:8: more refusal messages than the 7 workers\n");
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
