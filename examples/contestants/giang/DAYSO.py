# Crashes: reads the file under a name it does not have.
with open("DAYSO.IN") as f:
    numbers = f.read().split()
with open("DAYSO.OUT", "w") as out:
    print(max(map(int, numbers[1:])), file=out)
