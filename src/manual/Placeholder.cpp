// Placeholder so the folder's library exists until its first source lands; removed then.
