"""The fuzz targets after a run: the ones that write files leave nothing in
their scratch directory ($TMPDIR) nor in /tmp, and the MOD reader's target,
started from an empty corpus, finds modules the program's own reader
accepts (its mutator shapes inputs past the header's checks).
Arguments: the directory of the fuzz targets, the program, the seeds."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile


def expect(condition, what):
    if not condition:
        raise AssertionError(what)


# Runs the command with a /tmp of its own (a private mount), then prints
# what it left there; other programs on the machine use the real /tmp.
PRIVATE_TMP = 'mount -t tmpfs tmpfs /tmp && "$@" > /dev/null 2>&1; echo "exit=$?"; ls -A /tmp'


def private_tmp_works():
    result = subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-c", PRIVATE_TMP, "sh", "true"],
                            capture_output=True, text=True, check=False)
    return result.stdout.strip() == "exit=0"


def run_target(target, corpus, runs, scratch, private):
    """Runs the target; the names it left in a private /tmp (when there is one)."""
    env = dict(os.environ, TMPDIR=scratch, HOME=scratch)
    command = [target, corpus, f"-runs={runs}", "-seed=1"]
    if private:
        command = ["unshare", "-m", "--propagation", "private", "sh", "-c", PRIVATE_TMP, "sh", *command]
    result = subprocess.run(command, env=env, capture_output=True, text=True, check=False)
    lines = result.stdout.split("\n")
    expect(result.returncode == 0 and (not private or lines[0] == "exit=0"),
           f"{os.path.basename(target)} failed:\n{result.stdout[-1000:]}{result.stderr[-2000:]}")
    return [line for line in lines[1:] if line] if private else []


def accepted_by_reader(program, path, scratch):
    """The program's /TAB on the input as a module file (named .MOD: a name
    without extension would get one)."""
    module = os.path.join(scratch, "INPUT.MOD")
    shutil.copy(path, module)
    result = subprocess.run([program, module, "/TAB"], capture_output=True, text=True,
                            env=dict(os.environ, TRACVOX_SB="none"), check=False)
    return result.returncode == 0 and "o.k." in result.stdout + result.stderr


def main():
    targets, program, seeds = sys.argv[1], sys.argv[2], sys.argv[3]
    # A build under /tmp would be hidden by the private /tmp mounted over it.
    under_tmp = os.path.realpath(targets).startswith("/tmp/")
    private = not under_tmp and private_tmp_works()
    if not private:
        print("no private /tmp here (unshare refused, or the build lies in /tmp): "
              "only the scratch directory is checked")
    # Under the build directory, not /tmp: the private /tmp hides the real one.
    for name in ("voice_file_fuzz", "voice_index_fuzz", "mod_reader_fuzz"):
        with tempfile.TemporaryDirectory(dir=targets) as scratch, tempfile.TemporaryDirectory(dir=targets) as corpus:
            for seed in glob.glob(os.path.join(seeds, name, "*")):
                shutil.copy(seed, corpus)
            left = run_target(os.path.join(targets, name), corpus, 2000, scratch, private)
            expect(os.listdir(scratch) == [], f"{name} left {os.listdir(scratch)} in its scratch directory")
            expect(left == [], f"{name} left {left} in /tmp")

    with tempfile.TemporaryDirectory() as scratch, tempfile.TemporaryDirectory() as corpus:
        run_target(os.path.join(targets, "mod_reader_fuzz"), corpus, 100000, scratch, False)
        found = [n for n in os.listdir(corpus) if accepted_by_reader(program, os.path.join(corpus, n), scratch)]
        expect(found, f"from an empty corpus no input of {len(os.listdir(corpus))} reads as a module")
    print("fuzz targets: nothing left behind; the MOD reader's target reaches past the header")


if __name__ == "__main__":
    main()
